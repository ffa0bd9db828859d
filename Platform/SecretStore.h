#pragma once
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

// Secrets of this user in the Secret Service (gnome-keyring, KWallet …) through libsecret:
// one item per (service, account) attribute pair in the default collection. There is no
// plaintext fallback: without a Secret Service, lookups find nothing and stores fail.
// Calls block on D-Bus; any thread may make them, the UI thread should not.
namespace vesk::SecretStore {

struct Error : std::runtime_error {
  Error(int code, const std::string& detail) : std::runtime_error(detail), status(code) {}
  int status;  // libsecret's (GLib) error code; never 0
};

// The stored bytes, or none when there is no such item or the store cannot be reached. A
// triggered `stop` ends a call still waiting for the store (one that must first be started).
std::optional<std::string> lookup(std::string_view service, std::string_view account, std::stop_token stop = {});
// Stores `secret`, replacing every item with the same attributes; throws Error.
void store(std::string_view service, std::string_view account, std::string_view label, std::string_view secret);
// Removes the item if there is one; failures are ignored.
void clear(std::string_view service, std::string_view account);

}  // namespace vesk::SecretStore
