/*
 * Pins down the bytes of D-Bus messages, the authentication text, the parsing of bus addresses and
 * the checks on names, all without a running bus. Two tests compare whole messages with bytes
 * written out by hand; another sends messages with many name lengths through expectAligned, which
 * reads their length fields with uint32At. The remaining tests feed good and bad input to the
 * parser and the validators.
 */
#include "Platform/DBusWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace vesk;
using namespace std::string_literals;

namespace {

// Builds a little-endian number from its highest byte down, so the host's byte order plays no
// part: 6d 00 00 00 gives 109. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended. The caller must make sure that four bytes exist at the offset.
std::uint32_t uint32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return value;
}

// Every header field (a struct) and the body must start on an 8-byte boundary of the message.
void expectAligned(const std::string& message) {
  ASSERT_GE(message.size(), 16u);
  const std::uint32_t bodyLength = uint32At(message, 4), fieldsLength = uint32At(message, 12);
  const std::size_t bodyStart = message.size() - bodyLength;
  EXPECT_EQ(bodyStart % 8, 0u);
  // Rounds the end of the fields up to a multiple of 8. With 55 bytes of fields, 16 + 55 = 71
  // becomes 72, which must equal the start counted back from the message's end.
  EXPECT_EQ((16 + fieldsLength + 7) / 8 * 8, bodyStart);
  // Walk the fields: code, signature, value; each next one starts at the next 8-byte boundary.
  for (std::size_t at = 16; at < 16 + fieldsLength;) {
    ASSERT_EQ(at % 8, 0u);
    const char type = message[at + 2];
    std::size_t end;
    // A signature has a one-byte length at offset 4 of its field, while a string or path has a
    // four-byte length there and its text from offset 8. The final 1 is the closing zero byte. For
    // signature "s" at 64 the end is 71, so the next boundary is 72.
    if (type == 'g') end = at + 4 + 1 + static_cast<unsigned char>(message[at + 4]) + 1;
    else end = at + 8 + uint32At(message, at + 4) + 1;
    at = (end + 7) / 8 * 8;
  }
}

}  // namespace

TEST(DBusWire, HelloIsByteExact) {
  const std::string expected =
      "l\x01\x00\x01"s "\x00\x00\x00\x00"s "\x07\x00\x00\x00"s "\x6d\x00\x00\x00"s  // header, serial 7, fields 109 bytes
      "\x01\x01o\x00"s "\x15\x00\x00\x00"s "/org/freedesktop/DBus\x00"s "\x00\x00"s  // PATH, padded to 48
      "\x02\x01s\x00"s "\x14\x00\x00\x00"s "org.freedesktop.DBus\x00"s "\x00\x00\x00"s  // INTERFACE, to 80
      "\x03\x01s\x00"s "\x05\x00\x00\x00"s "Hello\x00"s "\x00\x00"s  // MEMBER, to 96
      "\x06\x01s\x00"s "\x14\x00\x00\x00"s "org.freedesktop.DBus\x00"s "\x00\x00\x00"s;  // DESTINATION, to 128
  EXPECT_EQ(DBusWire::helloMessage(7), expected);
}

TEST(DBusWire, SignalWithAnArgumentIsByteExact) {
  const std::string expected =
      "l\x04\x00\x01"s "\x07\x00\x00\x00"s "\x02\x00\x00\x00"s "\x37\x00\x00\x00"s  // body 7 bytes, serial 2, fields 55
      "\x01\x01o\x00"s "\x02\x00\x00\x00"s "/a\x00"s "\x00\x00\x00\x00\x00"s  // PATH, padded to 32
      "\x02\x01s\x00"s "\x03\x00\x00\x00"s "a.b\x00"s "\x00\x00\x00\x00"s  // INTERFACE, to 48
      "\x03\x01s\x00"s "\x01\x00\x00\x00"s "c\x00"s "\x00\x00\x00\x00\x00\x00"s  // MEMBER, to 64
      "\x08\x01g\x00"s "\x01s\x00"s "\x00"s  // SIGNATURE "s", body at 72
      "\x02\x00\x00\x00"s "xy\x00"s;
  EXPECT_EQ(DBusWire::signalMessage(2, "/a", "a.b", "c", "xy"s), expected);
  // Without an argument there is no signature field and no body.
  const std::string bare = DBusWire::signalMessage(2, "/a", "a.b", "c", std::nullopt);
  EXPECT_EQ(uint32At(bare, 4), 0u);
  EXPECT_EQ(bare.size(), 64u);
  // The three shared fields end at 58. Even with no body after them they are padded with six zeros
  // to 64.
  EXPECT_EQ(bare.substr(16, 48), expected.substr(16, 48 - 6) + "\x00\x00\x00\x00\x00\x00"s);
}

TEST(DBusWire, FieldsAndBodyStayAlignedForEveryNameLength) {
  // Seventeen lengths in a row cover every remainder modulo 8 at least twice, so the fields that
  // carry the name need every padding from 0 to 7 bytes.
  for (std::size_t length = 1; length <= 17; ++length) {
    const std::string name(length, 'n');
    SCOPED_TRACE(length);
    expectAligned(DBusWire::signalMessage(3, "/" + name, "a." + name, name, name));
    expectAligned(DBusWire::signalMessage(3, "/" + name, "a." + name, name, std::nullopt));
  }
  expectAligned(DBusWire::helloMessage(1));
}

TEST(DBusWire, AuthenticatesWithTheUserIdInHex) {
  // The user id travels as the hex codes of its decimal digits: 1000 becomes 31 30 30 30. The s
  // suffix keeps the leading zero byte, at which a plain C string would end.
  EXPECT_EQ(DBusWire::authentication(1000), "\0AUTH EXTERNAL 31303030\r\nBEGIN\r\n"s);
  EXPECT_EQ(DBusWire::authentication(0), "\0AUTH EXTERNAL 30\r\nBEGIN\r\n"s);
}

TEST(DBusWire, ParsesSessionBusAddresses) {
  using Socket = DBusWire::SocketAddress;
  struct Case {
    const char* address;
    std::vector<Socket> sockets;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", {{"/run/user/1000/bus", false}}},
      {"unix:abstract=/tmp/dbus-AbC,guid=0123abcd", {{"/tmp/dbus-AbC", true}}},
      {"unix:guid=01,path=/tmp/x%2cy%20z", {{"/tmp/x,y z", false}}},
      {"tcp:host=localhost,port=1;unix:path=/a;unix:abstract=b", {{"/a", false}, {"b", true}}},
      {"unixexec:path=/bin/dbus-stdio", {}},
      // Malformed or unusable entries are skipped; the rest still counts.
      {"garbage;unix:path=/ok", {{"/ok", false}}},
      {"unix:;unix:path=;unix:abstract=;unix:dir=/tmp;unix:tmpdir=/tmp", {}},
      {"unix:path=/a,abstract=b", {}},
      {"unix:path=/a%zz;unix:path=/b%2", {}},
      {"unix:path", {}},
      {":path=/a;;", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const DBusWire::BusAddress bus = DBusWire::parseAddress(c.address);
    EXPECT_EQ(bus.sockets, c.sockets);
  }
  // A name longer than a socket address holds cannot be reached.
  EXPECT_TRUE(DBusWire::parseAddress("unix:path=/" + std::string(106, 'x')).sockets.size() == 1);
  // With the slash, the path above has 107 characters and this one 108. Linux gives a socket path
  // 108 bytes including the closing zero, so 107 is the longest that fits.
  EXPECT_TRUE(DBusWire::parseAddress("unix:path=/" + std::string(107, 'x')).sockets.empty());
}

TEST(DBusWire, SessionBusFallsBackToTheRuntimeDirectory) {
  using Sockets = std::vector<DBusWire::SocketAddress>;
  // A given address wins over the runtime directory. An empty one counts as not given, and the
  // path is then that directory plus "/bus"; a relative directory is refused.
  EXPECT_EQ(DBusWire::sessionBus("unix:path=/a", "/run/user/1").sockets, (Sockets{{"/a", false}}));
  EXPECT_EQ(DBusWire::sessionBus("", "/run/user/1").sockets, (Sockets{{"/run/user/1/bus", false}}));
  EXPECT_TRUE(DBusWire::sessionBus(nullptr, nullptr).sockets.empty());
  EXPECT_TRUE(DBusWire::sessionBus(nullptr, "relative").sockets.empty());
}

TEST(DBusWire, ChecksNamesAndStrings) {
  for (const char* path : {"/", "/app/halvendrik/Vesk", "/a_1/B"}) EXPECT_TRUE(DBusWire::isValidObjectPath(path)) << path;
  for (const char* path : {"", "a", "/a/", "//a", "/a//b", "/a-b", "/a.b"}) EXPECT_FALSE(DBusWire::isValidObjectPath(path)) << path;
  for (const char* name : {"app.halvendrik.Vesk", "a.b", "_a.b_1"}) EXPECT_TRUE(DBusWire::isValidInterfaceName(name)) << name;
  for (const char* name : {"", "a", "a.", ".a", "a..b", "a.1b", "a.b-c"}) EXPECT_FALSE(DBusWire::isValidInterfaceName(name)) << name;
  // "a." and 254 more characters make 256, one over the limit of 255 that D-Bus sets for names.
  EXPECT_FALSE(DBusWire::isValidInterfaceName("a." + std::string(254, 'b')));
  for (const char* name : {"sessionsChanged", "_x", "a1"}) EXPECT_TRUE(DBusWire::isValidMemberName(name)) << name;
  for (const char* name : {"", "1a", "a.b", "a-b"}) EXPECT_FALSE(DBusWire::isValidMemberName(name)) << name;
  EXPECT_FALSE(DBusWire::isValidMemberName(std::string(256, 'a')));
  for (const std::string& text : {""s, "usage"s, "caf\xc3\xa9"s, "\xf0\x9f\x98\x80"s}) EXPECT_TRUE(DBusWire::isValidString(text));
  // Refused in turn: an embedded zero, a cut-off sequence, an overlong slash, a surrogate, a code
  // point above U+10FFFF, and a byte that UTF-8 never uses.
  for (const std::string& text : {"a\0b"s, "\xc3"s, "\xc0\xaf"s, "\xed\xa0\x80"s, "\xf4\x90\x80\x80"s, "\xff"s})
    EXPECT_FALSE(DBusWire::isValidString(text));
}
