#pragma once
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// What the user must still do before a provider can be read. JSON form: the raw text.
enum class ProviderSetup { claudeCodeMissing, claudeCodeSignedOut, codexSignedOut };

std::string_view rawValue(ProviderSetup setup);
std::optional<ProviderSetup> providerSetupFromRaw(std::string_view raw);
// The user-facing, localised explanation.
std::string message(ProviderSetup setup);
// The same in the few words a small widget's two lines hold.
std::string shortMessage(ProviderSetup setup);

void to_json(nlohmann::json& json, ProviderSetup setup);
void from_json(const nlohmann::json& json, ProviderSetup& setup);

// Thrown by a provider's fetch when nothing can be read until the user acts; the snapshot
// records it as a setup state rather than an error text.
class SetupRequired : public std::exception {
 public:
  explicit SetupRequired(ProviderSetup setup) : setup_(setup), message_(vesk::message(setup)) {}
  ProviderSetup setup() const { return setup_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ProviderSetup setup_;
  std::string message_;
};

}  // namespace vesk
