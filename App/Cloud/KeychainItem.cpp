/*
 * Reads, writes and removes one secret through SecretStore, turning its error on a write into a
 * KeychainError.
 */
#include "App/Cloud/KeychainItem.h"

#include "Platform/SecretStore.h"
#include "Platform/StringTable.h"
#include "Platform/Utf8.h"

namespace vesk {

KeychainError::KeychainError(std::int32_t code) : std::runtime_error("keychain error"), status(code) {}

std::string KeychainError::description() const { return localized("Keychain error ") + std::to_string(status); }

std::optional<std::string> KeychainItem::read(std::stop_token stop) const {
  auto data = SecretStore::lookup(service, account, stop);
  // Data that is not UTF-8 counts as no item, so callers get valid text or none.
  if (!data || !Utf8::isValid(*data)) return std::nullopt;
  return data;
}

void KeychainItem::write(const std::string& text) const {
  try {
    SecretStore::store(service, account, "Vesk " + account, text);
  } catch (const SecretStore::Error& error) {
    // Only the numeric status is carried over.
    throw KeychainError(error.status);
  }
}

void KeychainItem::remove() const { SecretStore::clear(service, account); }

}  // namespace vesk
