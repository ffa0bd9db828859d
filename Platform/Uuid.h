#pragma once
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A 128-bit identifier in its canonical 36-character text form (8-4-4-4-12 hexadecimal
// digits). Written with upper-case digits; read in either case.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A version 4 identifier from the system's secure random source.
  static Uuid random();
  // None unless `text` is exactly the canonical form.
  static std::optional<Uuid> parse(std::string_view text);

  std::string text() const;

  auto operator<=>(const Uuid&) const = default;
  bool operator==(const Uuid&) const = default;
};

}  // namespace vesk

template <>
struct std::hash<vesk::Uuid> {
  std::size_t operator()(const vesk::Uuid& id) const noexcept;
};
