#include "Platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

namespace vesk {

void PropertyList::Free::operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  return PropertyList(root);
}

bool PropertyList::isDictionary() const { return plist_get_node_type(static_cast<plist_t>(root_.get())) == PLIST_DICT; }

std::optional<std::string> PropertyList::string(const char* key) const {
  if (!isDictionary()) return std::nullopt;
  const plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string result(value);
  std::free(value);
  return result;
}

std::optional<Dates::Date> PropertyList::date(const char* key) const {
  if (!isDictionary()) return std::nullopt;
  const plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), key);
  if (!node || plist_get_node_type(node) != PLIST_DATE) return std::nullopt;
  std::int32_t seconds = 0, microseconds = 0;
  plist_get_date_val(node, &seconds, &microseconds);
  return Dates::fromSecondsSince2001(seconds + microseconds / 1e6);
}

}  // namespace vesk
