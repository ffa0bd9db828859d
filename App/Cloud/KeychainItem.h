#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace vesk {

// A failed keychain write; `status` is the Secret Service's error code.
struct KeychainError : std::runtime_error {
  explicit KeychainError(std::int32_t status);
  std::int32_t status;
  // "Keychain error <status>"
  std::string description() const;
};

// One secret text kept in the user's Secret Service (libsecret), named by its `service` and
// `account` attributes. Nothing is cached: every read asks the store. Without a Secret Service
// read() answers none and write() fails; there is no plaintext fallback. Calls block on D-Bus;
// any thread may make them.
struct KeychainItem {
  std::string service;
  std::string account;

  // The device token of the cloud service and the bot token an older version kept.
  static KeychainItem deviceToken() { return {"app.halvendrik.Vesk.cloud", "device-token"}; }
  static KeychainItem legacyTelegramBotToken() { return {"app.halvendrik.Vesk.telegram", "bot-token"}; }

  // None when there is no item, the store is unavailable or the data is not UTF-8 (or when
  // `stop` ended the wait).
  std::optional<std::string> read(std::stop_token stop = {}) const;
  // Replaces the item's data or adds the item; throws KeychainError.
  void write(const std::string& text) const;
  // Removes the item; a missing item or an unavailable store is not an error.
  void remove() const;
};

}  // namespace vesk
