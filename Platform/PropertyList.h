#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Dates.h"

namespace vesk {

// A property list (XML, binary or OpenStep form) parsed with libplist, read only. Callers bound
// the size of what they hand in.
class PropertyList {
 public:
  // Nothing when the bytes are not a property list.
  static std::optional<PropertyList> parse(std::string_view bytes);

  bool isDictionary() const;
  // A string value of the top-level dictionary; nothing when absent or of another type.
  std::optional<std::string> string(const char* key) const;
  // A date value of the top-level dictionary.
  std::optional<Dates::Date> date(const char* key) const;

 private:
  struct Free {
    void operator()(void* node) const;
  };
  explicit PropertyList(void* root) : root_(root, Free()) {}
  std::shared_ptr<void> root_;
};

}  // namespace vesk
