#pragma once
#include <string>

#include "App/Cloud/PKCE.h"

namespace vesk {

// An e-mail code sign-in that waits for its code. Two are the same attempt when their
// attempt ids match.
struct PendingEmailSignIn {
  std::string email;  // trimmed
  std::string attemptID;
  PKCE pkce;

  bool operator==(const PendingEmailSignIn& other) const { return attemptID == other.attemptID; }
};

}  // namespace vesk
