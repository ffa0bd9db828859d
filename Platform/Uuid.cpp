/*
 * Makes, reads and writes identifiers as 16 bytes kept in text order, so parsing what text() wrote
 * gives back the same bytes, and folds those bytes into a hash for unordered containers.
 */
#include "Platform/Uuid.h"

#include <sodium.h>

#include <stdexcept>

namespace vesk {
namespace {

constexpr bool isDash(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Uuid Uuid::random() {
  // sodium_init returns 1 when the library is already set up, so repeated calls are fine and only
  // a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("the secure random source is unavailable");
  Uuid id;
  randombytes_buf(id.bytes.data(), id.bytes.size());
  // Only the high four bits are replaced: 0xAB becomes 0x4B, and the low four stay random.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isDash(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int high = hexValue(text[i]);
    // Reading i + 1 stays in range because each run between dashes has an even length; the last
    // pair starts at 34. A misplaced dash gives -1 here.
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return id;
}

std::string Uuid::text() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes land at text positions 8, 13, 18 and 23, the ones isDash expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace vesk

std::size_t std::hash<vesk::Uuid>::operator()(const vesk::Uuid& id) const noexcept {
  std::size_t value = 0;
  for (auto byte : id.bytes) value = value * 131 + byte;
  return value;
}
