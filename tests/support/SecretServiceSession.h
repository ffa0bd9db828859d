#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempHome.h"

namespace vesk::test {

// A real Secret Service for the tests of one process: gnome-keyring-daemon with an unlocked
// login keyring in a temporary home and runtime folder (XDG_RUNTIME_DIR is moved there for the
// rest of the process), on a dbus-daemon of its own. Start it before anything in
// the process talks to the session bus (GLib keeps its first connection).
class SecretServiceSession {
 public:
  // Started on first use; lives until the process ends.
  static SecretServiceSession& shared();
  ~SecretServiceSession();

  // Empty when the service runs; otherwise why not (the tests then fail or skip with it).
  const std::string& problem() const { return problem_; }
  // gnome-keyring is not installed on this machine.
  bool missing() const { return missing_; }

 private:
  SecretServiceSession();
  std::unique_ptr<TempHome> home_;
  std::unique_ptr<PrivateSessionBus> bus_;
  pid_t daemon_ = -1;
  std::string problem_;
  bool missing_ = false;
};

}  // namespace vesk::test

// In a test or its SetUp: skips where gnome-keyring is not installed, fails where it would not
// start.
#define VESK_REQUIRE_SECRET_SERVICE()                                                   \
  do {                                                                                  \
    const auto& vesk_secrets = ::vesk::test::SecretServiceSession::shared();            \
    if (vesk_secrets.missing()) GTEST_SKIP() << vesk_secrets.problem();                 \
    ASSERT_EQ(vesk_secrets.problem(), "");                                              \
  } while (false)
