/*
 * Keeps the logging behind persistedTo() out of the template header.
 */
#include "PlatformUI/Observable.h"

#include "Platform/Log.h"

namespace vesk {

void logPersistenceFailure(const std::string& key, const std::exception& error) {
  static const Log log("Defaults");
  log.error("Could not save setting " + key + ": " + error.what());
}

}  // namespace vesk
