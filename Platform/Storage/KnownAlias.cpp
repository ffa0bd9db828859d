/*
 * Answers with an empty span, so a lookup finds no alias.
 */
#include "Platform/Storage/KnownAlias.h"

namespace vesk {

std::span<const KnownAlias> KnownAlias::thisSystem() { return {}; }

}  // namespace vesk
