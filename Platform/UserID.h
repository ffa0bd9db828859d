#pragma once
#include <cstdint>

namespace vesk::UserID {

// The user this process acts as (the effective user id): the owner every user file must have.
std::uint32_t effective();

}  // namespace vesk::UserID
