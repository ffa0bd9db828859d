#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Cleanup/CleanupSortDirection.h"
#include "Core/Cleanup/CleanupSortKey.h"

// The one ordering of every sortable list (the cleanup window's lists, the disk growth folders,
// the uninstaller's lists), so they all agree on missing values, ties, letter case and numbers
// inside names. Pure; callable from any thread.
namespace vesk::CleanupSort {

// What the rule reads of one item.
struct Entry {
  std::optional<CleanupSortKey> value;
  std::string name;  // shown to the user
  std::string id;    // stable identity, the last tie-break
};

// The positions of `entries` in order, stably: items with a value first, by value in
// `direction`; then, for equal or missing values, by name in `direction` (the locale's
// collation, letter case ignored, accents kept, digit runs read as numbers); then by id in
// ascending code-point order of its NFC form, whatever the direction.
std::vector<std::size_t> order(const std::vector<Entry>& entries, CleanupSortDirection direction,
                               std::string_view locale);

// Negative, zero or positive as `a` orders before, with or after `b` in `locale`, by the name
// comparison of order().
int compareNames(std::string_view a, std::string_view b, std::string_view locale);

// `items` in the rule's order; `value`, `name` and `id` read one item each. The input is left as it is.
template <class Item, class Value, class Name, class Id>
std::vector<Item> ordered(const std::vector<Item>& items, CleanupSortDirection direction, Value value, Name name, Id id,
                          std::string_view locale) {
  std::vector<Entry> entries;
  entries.reserve(items.size());
  for (const Item& item : items) entries.push_back({value(item), std::string(name(item)), std::string(id(item))});
  std::vector<Item> result;
  result.reserve(items.size());
  for (const std::size_t position : order(entries, direction, locale)) result.push_back(items[position]);
  return result;
}

}  // namespace vesk::CleanupSort
