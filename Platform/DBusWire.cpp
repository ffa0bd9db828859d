/*
 * Parses bus addresses into candidate sockets and builds the bytes a client sends: the handshake,
 * the Hello call and signals. An address is split into entries, then into key=value pairs whose
 * values are unescaped. For a message, the caller's strings travel as views in a Header to
 * message(), which lays them out with a fresh Writer, because alignment counts from the start of
 * that writer's buffer. The builders check neither names nor strings, so the validators at the end
 * have to run first.
 */
#include "Platform/DBusWire.h"

#include "Platform/Utf8.h"

#include <sys/un.h>

#include <algorithm>

namespace vesk::DBusWire {
namespace {

// Room in sockaddr_un::sun_path: a path needs its terminating NUL, an abstract name its leading one.
constexpr std::size_t kMaxSocketName = sizeof(sockaddr_un{}.sun_path) - 1;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Address values escape bytes as %XX.
std::optional<std::string> unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both hex digits must exist: in "a%2" the '%' is at 1 and 1 + 2 reaches the size 3, so the
    // value is refused; "a%2f" passes.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hexValue(value[i + 1]), low = hexValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2f" gives 2 * 16 + 15 = 47, a '/'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// One "unix:key=value,…" entry; none unless it names exactly one usable path or abstract socket.
std::optional<SocketAddress> unixSocket(std::string_view keys) {
  std::optional<SocketAddress> found;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    // A trailing comma leaves nothing and ends the loop, while an empty pair between two commas
    // has no '=' and rejects the entry.
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    auto value = unescape(pair.substr(equals + 1));
    // A bad escape rejects the whole entry, even under a key that would be skipped below.
    if (!value) return std::nullopt;
    if (key != "path" && key != "abstract") continue;  // guid and the like
    // The limit applies to the unescaped bytes, as those go into the socket address.
    if (found || value->empty() || value->size() > kMaxSocketName) return std::nullopt;
    found = SocketAddress{std::move(*value), key == "abstract"};
  }
  return found;
}

class Writer {
 public:
  void byte(std::uint8_t value) { out_ += static_cast<char>(value); }
  // Pads to 4 bytes, then writes the lowest byte first: 0x01020304 becomes 04 03 02 01.
  void uint32(std::uint32_t value) {
    align(4);
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
  }
  // Overwrites four bytes that must already have been written; it neither aligns nor grows the
  // buffer.
  void patchUint32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out_[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  }
  // The length leaves out the closing NUL: "abc" becomes 03 00 00 00, the three letters and 00.
  void string(std::string_view text) {
    uint32(static_cast<std::uint32_t>(text.size()));
    out_ += text;
    byte(0);
  }
  // Unlike string(), this has a one-byte length and no alignment, so the text must not exceed 255
  // bytes.
  void signature(std::string_view text) {
    byte(static_cast<std::uint8_t>(text.size()));
    out_ += text;
    byte(0);
  }
  // A header field: STRUCT(BYTE code, VARIANT value) with a string-like value.
  void field(std::uint8_t code, char type, std::string_view value) {
    align(8);
    byte(code);
    // A variant carries its own signature before its value, here the single type character.
    signature(std::string_view(&type, 1));
    if (type == 'g') signature(value);
    else string(value);
  }
  // Rounds the size up with zero bytes: for a boundary of 8, 13 becomes (13 + 7) / 8 * 8 = 16, and
  // 16 stays 16.
  void align(std::size_t boundary) { out_.resize((out_.size() + boundary - 1) / boundary * boundary, '\0'); }
  std::size_t size() const { return out_.size(); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

enum : std::uint8_t { kMethodCall = 1, kSignal = 4 };
enum : std::uint8_t { kPath = 1, kInterface = 2, kMember = 3, kDestination = 6, kSignature = 8 };

// Holds views and a pointer only, so what they refer to must outlive the call to message(). A null
// `argument` and one pointing to an empty optional both mean no body; an optional holding "" still
// gives a body.
struct Header {
  std::uint8_t type;
  std::string_view path, interface, member, destination;
  const std::optional<std::string>* argument;
};

std::string message(std::uint32_t serial, const Header& header) {
  Writer w;
  w.byte('l');  // little-endian
  w.byte(header.type);
  w.byte(0);  // flags
  w.byte(1);  // protocol version
  w.uint32(0);  // body length, patched below
  w.uint32(serial);
  w.uint32(0);  // length of the header field array, patched below
  const std::size_t fieldsStart = w.size();  // 16: already 8-aligned, as the array's structs need
  w.field(kPath, 'o', header.path);
  w.field(kInterface, 's', header.interface);
  w.field(kMember, 's', header.member);
  if (!header.destination.empty()) w.field(kDestination, 's', header.destination);
  if (header.argument && *header.argument) w.field(kSignature, 'g', "s");
  // Measured before the padding that follows, which the format does not count as part of the
  // array.
  w.patchUint32(12, static_cast<std::uint32_t>(w.size() - fieldsStart));
  w.align(8);  // the body starts on an 8-byte boundary
  const std::size_t bodyStart = w.size();
  if (header.argument && *header.argument) w.string(**header.argument);
  // Counts the argument's length prefix, text and NUL: 4 + 3 + 1 = 8 for "abc", and 0 without an
  // argument.
  w.patchUint32(4, static_cast<std::uint32_t>(w.size() - bodyStart));
  return w.take();
}

bool isNameCharacter(char c, bool first) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

bool isElement(std::string_view element) {
  if (element.empty()) return false;
  for (std::size_t i = 0; i < element.size(); ++i) {
    if (!isNameCharacter(element[i], i == 0)) return false;
  }
  return true;
}

}  // namespace

BusAddress parseAddress(std::string_view address) {
  BusAddress bus;
  while (!address.empty()) {
    const std::size_t semicolon = address.find(';');
    const std::string_view entry = address.substr(0, semicolon);
    address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    const std::size_t colon = entry.find(':');
    // Skips only this entry, so a later unix: entry is still found.
    if (colon == std::string_view::npos || colon == 0 || entry.substr(0, colon) != "unix") continue;
    if (auto socket = unixSocket(entry.substr(colon + 1))) bus.sockets.push_back(std::move(*socket));
  }
  return bus;
}

BusAddress sessionBus(const char* busAddress, const char* runtimeDirectory) {
  if (busAddress && *busAddress) return parseAddress(busAddress);
  BusAddress bus;
  if (runtimeDirectory && *runtimeDirectory == '/') {
    // Taken literally: a '%' in the directory is not an escape here, unlike in an address.
    std::string path = std::string(runtimeDirectory) + "/bus";
    if (path.size() <= kMaxSocketName) bus.sockets.push_back({std::move(path), false});
  }
  return bus;
}

std::string authentication(uid_t uid) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The explicit length of 15 keeps the leading NUL; without it the string would end there and be
  // empty.
  std::string line("\0AUTH EXTERNAL ", 15);
  // The id is sent as the hex codes of its decimal digits: 1000 becomes "31303030".
  for (char digit : std::to_string(uid)) {
    line += kHex[static_cast<unsigned char>(digit) >> 4];
    line += kHex[static_cast<unsigned char>(digit) & 0xf];
  }
  return line + "\r\nBEGIN\r\n";
}

std::string helloMessage(std::uint32_t serial) {
  return message(serial, {kMethodCall, "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
                          "org.freedesktop.DBus", nullptr});
}

std::string signalMessage(std::uint32_t serial, std::string_view path, std::string_view interface,
                          std::string_view member, const std::optional<std::string>& argument) {
  return message(serial, {kSignal, path, interface, member, {}, &argument});
}

bool isValidObjectPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    // Capping npos at the size makes the last element end the loop; npos + 1 would wrap to 0 and
    // start over.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view element = path.substr(start, slash - start);
    if (element.empty()) return false;
    for (char c : element) {
      // Passing false lets a path element begin with a digit, which interface and member names may
      // not.
      if (!isNameCharacter(c, false)) return false;
    }
    start = slash + 1;
  }
  return true;
}

bool isValidInterfaceName(std::string_view name) {
  if (name.size() > 255) return false;
  int elements = 0;
  // `<=` gives "a." a second, empty element at start 2, which isElement() refuses; an empty name
  // fails the same way.
  for (std::size_t start = 0; start <= name.size(); ++elements) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    if (!isElement(name.substr(start, dot - start))) return false;
    start = dot + 1;
  }
  return elements >= 2;
}

// A dot is not a name character, so a member is exactly one element.
bool isValidMemberName(std::string_view name) { return name.size() <= 255 && isElement(name); }

bool isValidString(std::string_view text) {
  return text.find('\0') == std::string_view::npos && Utf8::isValid(text);
}

}  // namespace vesk::DBusWire
