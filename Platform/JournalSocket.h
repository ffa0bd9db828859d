#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// journald's native protocol: one datagram of fields to its socket. Speaking it directly spares
// every process that logs the loading of libsystemd (and the libraries it pulls in).
namespace vesk::JournalSocket {

inline constexpr const char* kPath = "/run/systemd/journal/socket";

using Field = std::pair<std::string_view, std::string_view>;  // name, value

// The datagram for `fields`: "NAME=value\n", or, for a value holding a line feed, the name, a
// line feed, the value's length as 64-bit little endian, the value and a line feed.
std::string encode(const std::vector<Field>& fields);

// Sends `fields` as one datagram to the socket at `path` without waiting; false when it could
// not be sent whole (no journal, a full queue, a datagram too large).
bool send(const std::vector<Field>& fields, const char* path = kPath);

}  // namespace vesk::JournalSocket
