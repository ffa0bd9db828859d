#pragma once
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace vesk::TcpConnect {

// Opens a TCP connection to a numeric IPv4 or IPv6 address and closes it again; returns the
// milliseconds until it was established (monotonic clock), or none when it was refused, timed
// out, the address is not numeric, or `stop` was triggered.
std::optional<double> timedConnect(const std::string& address, int port, std::chrono::milliseconds timeout,
                                   std::stop_token stop = {});

// True for a numeric IPv4 or IPv6 address.
bool isNumericAddress(const std::string& address);

}  // namespace vesk::TcpConnect
