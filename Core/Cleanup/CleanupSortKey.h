#pragma once
#include <compare>
#include <cstdint>
#include <optional>

#include "Platform/Dates.h"

namespace vesk {

// One value a sortable list orders by: a byte count, a signed change in bytes or a date. Keys of
// one kind compare by their payload; between kinds every size is below every change, every
// change below every date (no list mixes them).
class CleanupSortKey {
 public:
  enum class Kind { size, change, date };

  static CleanupSortKey size(std::uint64_t bytes) { return CleanupSortKey(Kind::size, bytes, 0, {}); }
  static CleanupSortKey change(std::int64_t bytes) { return CleanupSortKey(Kind::change, 0, bytes, {}); }
  static CleanupSortKey date(Dates::Date date) { return CleanupSortKey(Kind::date, 0, 0, date); }
  // A date as a sort value: only one after 1970-01-01 00:00:00 UTC counts; none otherwise.
  static std::optional<CleanupSortKey> validDate(Dates::Date date) {
    if (date <= Dates::Date{}) return std::nullopt;
    return CleanupSortKey::date(date);
  }

  Kind kind() const { return kind_; }

  bool operator==(const CleanupSortKey&) const = default;
  std::strong_ordering operator<=>(const CleanupSortKey& other) const {
    if (kind_ != other.kind_) return kind_ <=> other.kind_;
    switch (kind_) {
      case Kind::size:
        return size_ <=> other.size_;
      case Kind::change:
        return change_ <=> other.change_;
      case Kind::date:
        return date_ <=> other.date_;
    }
    return std::strong_ordering::equal;
  }

 private:
  CleanupSortKey(Kind kind, std::uint64_t size, std::int64_t change, Dates::Date date)
      : kind_(kind), size_(size), change_(change), date_(date) {}

  Kind kind_;
  std::uint64_t size_;
  std::int64_t change_;
  Dates::Date date_;
};

}  // namespace vesk
