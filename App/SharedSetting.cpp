/*
 * Guards boolean reads and writes on a suite that may be null, and keeps a write's std::exception
 * from reaching the caller.
 */
#include "App/SharedSetting.h"

#include <exception>

#include "Platform/Defaults.h"
#include "Platform/Log.h"

namespace vesk::SharedSetting {

std::optional<bool> boolValue(const Defaults* suite, const std::string& key) {
  if (!suite) return std::nullopt;
  return suite->boolValue(key);
}

void setBool(Defaults* suite, const std::string& key, bool value, const Log& log) {
  if (!suite) return;
  try {
    suite->set(key, value);
  } catch (const std::exception& error) {
    log.error("Could not write the shared setting " + key + ": " + error.what());
  }
}

}  // namespace vesk::SharedSetting
