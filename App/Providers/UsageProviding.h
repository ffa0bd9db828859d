#pragma once
#include <stop_token>

#include "Core/Usage/Provider.h"
#include "Core/Usage/ProviderReading.h"

namespace vesk {

// The source of one assistant's subscription limits, as the refresher sees it.
class UsageProviding {
 public:
  virtual ~UsageProviding() = default;

  virtual Provider provider() const = 0;
  // Whether the assistant is installed here; asked once per refresh pass.
  virtual bool isAvailable() const = 0;
  // One fresh reading. Blocks the calling thread (the refresher calls it from a worker thread).
  // Throws SetupRequired when the user has to act, ProbeError, ParseError or a platform error
  // otherwise; `stop` cancels (ProcessRunner::CancellationError).
  virtual ProviderReading fetch(std::stop_token stop) = 0;
};

}  // namespace vesk
