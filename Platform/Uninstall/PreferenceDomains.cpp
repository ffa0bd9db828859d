/*
 * Makes a new absent service on each call, typed as the interface.
 */
#include "Platform/Uninstall/PreferenceDomains.h"

namespace vesk {

std::shared_ptr<PreferenceDomains> AbsentPreferenceDomains::forThisMachine() {
  return std::make_shared<AbsentPreferenceDomains>();
}

}  // namespace vesk
