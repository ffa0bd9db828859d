/*
 * Hands out the absent implementation behind a shared pointer to const.
 */
#include "Platform/Uninstall/CodeSignatures.h"

namespace vesk {

std::shared_ptr<const CodeSignatures> AbsentCodeSignatures::forThisMachine() {
  return std::make_shared<AbsentCodeSignatures>();
}

}  // namespace vesk
