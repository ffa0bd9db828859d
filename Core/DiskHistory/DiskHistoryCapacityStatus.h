#pragma once

namespace vesk {

// Whether a volume reading is at hand: not read yet, the last reading succeeded, it failed.
enum class DiskHistoryCapacityStatus { waiting, ready, unavailable };

}  // namespace vesk
