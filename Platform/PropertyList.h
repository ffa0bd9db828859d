#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Dates.h"

namespace vesk {

// A property list (XML or binary) parsed with libplist, read only, or one value inside one.
// Property lists come from other people's files (an application's Info.plist, launch jobs,
// preference files), so parsing is bounded before libplist sees the bytes: callers bound the
// size; nesting deeper than kMaximumDepth is refused, and so is a binary list whose object
// references form a cycle or would expand (shared objects are copied by libplist) to more
// objects than the list has bytes. Nothing here recurses, so no input can exhaust the stack.
class PropertyList {
 public:
  enum class Type { dictionary, array, string, integer, real, boolean, date, data, other };

  static constexpr int kMaximumDepth = 512;

  // Why parseOrThrow refused the bytes.
  struct Error : std::runtime_error {
    Error() : std::runtime_error("The data is not a readable property list.") {}
  };

  // Nothing when the bytes are not a property list or exceed the bounds above.
  static std::optional<PropertyList> parse(std::string_view bytes);
  // The same, for code that reports failures by exception.
  static PropertyList parseOrThrow(std::string_view bytes);
  // A new, empty dictionary.
  static PropertyList dictionary();

  Type type() const;
  bool isDictionary() const;

  // Entries of a dictionary or elements of an array; 0 for anything else.
  std::size_t count() const;
  // The keys of a dictionary, in no particular order; empty for anything else.
  std::vector<std::string> keys() const;
  // The value under `key` of a dictionary.
  std::optional<PropertyList> value(std::string_view key) const;
  // The elements of an array, in order; empty for anything else.
  std::vector<PropertyList> elements() const;

  // This value when it has the type asked for.
  std::optional<std::string> text() const;
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  std::optional<bool> boolean() const;
  std::optional<std::string> data() const;

  // A string value of this dictionary; nothing when absent or of another type.
  std::optional<std::string> string(std::string_view key) const;
  // A date value of this dictionary.
  std::optional<Dates::Date> date(std::string_view key) const;

  // Adds or replaces an entry of a top-level dictionary with a copy of `value`; other copies of
  // this list keep their values.
  void set(std::string_view key, const PropertyList& value);

  // The binary form (bplist00); empty when libplist cannot write it.
  std::string binary() const;

  // Same type and value, element by element, keys in any order; numbers of either kind are
  // equal when their values are.
  friend bool operator==(const PropertyList& a, const PropertyList& b);

 private:
  struct Free {
    void operator()(void* node) const;
  };
  PropertyList(std::shared_ptr<void> root, void* node) : root_(std::move(root)), node_(node) {}
  explicit PropertyList(void* root);
  // The whole tree this value belongs to, kept alive by every value taken from it.
  std::shared_ptr<void> root_;
  void* node_ = nullptr;
};

}  // namespace vesk
