/*
 * Checks the datagrams JournalSocket builds and sends, using a decoder written for the test.
 * Fields are encoded, decoded again and compared with the originals, including their order. For
 * sending, a local datagram socket takes the journal's place, and the failing cases use paths
 * where no such socket can be reached.
 */
#include "Platform/JournalSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"
#include "tests/support/UnixSocket.h"

using namespace vesk;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Reads a datagram the way journald does; none when it breaks the protocol.
std::optional<Fields> decode(std::string_view datagram) {
  Fields fields;
  while (!datagram.empty()) {
    // Whichever comes first decides the form: an equals sign starts a value on the same line, a
    // line feed announces a value with its length in front.
    const std::size_t end = datagram.find_first_of("=\n");
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    std::string name(datagram.substr(0, end));
    if (datagram[end] == '=') {
      const std::size_t newline = datagram.find('\n', end);
      if (newline == std::string_view::npos) return std::nullopt;
      // For A=b and a line feed, end is 1 and newline is 3, so the value starts at 2 and has
      // length 1.
      fields.emplace_back(std::move(name), std::string(datagram.substr(end + 1, newline - end - 1)));
      datagram.remove_prefix(newline + 1);
      continue;
    }
    datagram.remove_prefix(end + 1);
    if (datagram.size() < 8) return std::nullopt;
    std::uint64_t length = 0;
    // The length is little-endian. Going from byte 7 down to 0 leaves byte 0 lowest, so 4 followed
    // by seven zero bytes reads as 4.
    for (int byte = 7; byte >= 0; --byte) length = (length << 8) | static_cast<unsigned char>(datagram[byte]);
    datagram.remove_prefix(8);
    // The value may hold line feeds of its own, so its end is found by the length and then
    // confirmed by the closing line feed.
    if (datagram.size() < length + 1 || datagram[length] != '\n') return std::nullopt;
    fields.emplace_back(std::move(name), std::string(datagram.substr(0, length)));
    datagram.remove_prefix(length + 1);
  }
  return fields;
}

std::vector<JournalSocket::Field> view(const Fields& fields) {
  std::vector<JournalSocket::Field> views;
  for (const auto& [name, value] : fields) views.emplace_back(name, value);
  return views;
}

// A datagram socket bound in a temporary folder, standing in for journald's.
struct Listener {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::string path;
  explicit Listener(const std::filesystem::path& folder) : path((folder / "journal").string()) {
    // An empty path tells the test that binding failed.
    if (!test::bindUnixSocket(fd, path)) path.clear();
  }
  ~Listener() { ::close(fd); }
  std::string receive() const {
    std::string buffer(1 << 16, '\0');
    // One call takes one whole datagram. Without waiting, a datagram that was not sent gives an
    // empty string instead of a test that hangs.
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
  }
};

TEST(JournalSocketTest, FieldsSurviveTheWireAsJournaldReadsThem) {
  // The NUL case passes its length of 4, since a string built from the bare literal would end at
  // the NUL.
  const std::vector<std::pair<const char*, Fields>> cases{
      {"plain fields in order", {{"MESSAGE", "claude Stop"}, {"PRIORITY", "6"}, {"VESK_CATEGORY", "hook"}}},
      {"a value with line feeds", {{"MESSAGE", "first line\nsecond line\n"}, {"PRIORITY", "3"}}},
      {"a value that is only a line feed", {{"MESSAGE", "\n"}}},
      {"an empty value", {{"MESSAGE", ""}, {"PRIORITY", "6"}}},
      {"a value with an equals sign", {{"MESSAGE", "a=b\nc=d"}}},
      {"a value with a NUL byte", {{"MESSAGE", std::string("a\0b\n", 4)}}},
  };
  for (const auto& [what, fields] : cases) {
    EXPECT_EQ(decode(JournalSocket::encode(view(fields))), fields) << what;
  }
}

TEST(JournalSocketTest, SendsOneDatagramOrSaysItCouldNot) {
  test::TempHome home;
  Listener journal(home.root());
  ASSERT_FALSE(journal.path.empty());
  // The line feed in the message and the plain priority put both forms of a field into one
  // datagram.
  const Fields fields{{"MESSAGE", "Session write failed:\nno space"}, {"PRIORITY", "3"}};
  ASSERT_TRUE(JournalSocket::send(view(fields), journal.path.c_str()));
  EXPECT_EQ(decode(journal.receive()), fields);

  EXPECT_FALSE(JournalSocket::send(view(fields), (home.root() / "no-journal").c_str()));
  // 200 characters do not fit the path field of a Unix socket address, which holds 108 bytes on
  // Linux, so the send has to report failure.
  const std::string tooLong(200, 'x');
  EXPECT_FALSE(JournalSocket::send(view(fields), tooLong.c_str()));
}

}  // namespace
