#include "Core/Usage/SnapshotStore.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Platform/ExactJson.h"
#include "Platform/JsonFields.h"
#include "Platform/Log.h"

namespace vesk::SnapshotStore {
namespace {

const Log& log() {
  static const Log instance("snapshot");
  return instance;
}

constexpr std::size_t kMaxFileBytes = 8u << 20;

}  // namespace

std::string encode(const UsageSnapshot& snapshot) {
  const nlohmann::json json = snapshot;
  // Balances that a double holds exactly (nearly all) are written right by the plain dump; only
  // the others take the slower way through ExactJson. Refreshes save on every pass.
  const bool allExact = std::all_of(snapshot.providers.begin(), snapshot.providers.end(), [](const ProviderUsage& usage) {
    return !usage.credits || Decimal::fromDouble(usage.credits->balance.toDouble()) == usage.credits->balance;
  });
  if (allExact) return json.dump();
  // Re-read through ExactJson so that balances can stand in as their exact digits.
  auto document = ExactJson::parse(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  auto& providers = document->value["providers"];
  for (std::size_t i = 0; i < snapshot.providers.size(); ++i) {
    if (const auto& credits = snapshot.providers[i].credits)
      providers[i]["credits"]["balance"] = document->number(credits->balance.text());
  }
  return document->dump(document->value);
}

UsageSnapshot decode(std::string_view text) {
  auto document = ExactJson::parse(text);
  if (!document) throw JsonFields::DecodeError("the file is not valid JSON");
  // The balances' own digits, by provider position, before they become doubles.
  std::vector<std::optional<std::string>> balances;
  const auto* providers = document->value.is_object() ? JsonFields::member(document->value, "providers") : nullptr;
  if (providers && providers->is_array()) {
    for (const auto& entry : *providers) {
      const auto* credits = entry.is_object() ? JsonFields::member(entry, "credits") : nullptr;
      const auto* balance = credits && credits->is_object() ? JsonFields::member(*credits, "balance") : nullptr;
      balances.push_back(balance ? document->numberText(*balance) : std::nullopt);
    }
  }
  auto snapshot = document->plain(document->value).get<UsageSnapshot>();
  for (std::size_t i = 0; i < snapshot.providers.size() && i < balances.size(); ++i) {
    auto& credits = snapshot.providers[i].credits;
    if (!credits || !balances[i]) continue;
    if (auto exact = Decimal::parse(*balances[i])) credits->balance = *exact;
  }
  return snapshot;
}

JsonFileStore jsonFile() {
  return JsonFileStore::inSharedContainer(kFileName, {.maxBytes = kMaxFileBytes, .durable = false, .log = log()});
}

std::optional<std::filesystem::path> fileURL() { return jsonFile().file(); }

std::optional<UsageSnapshot> load() {
  auto snapshot = jsonFile().load<UsageSnapshot>(decode);
  if (!snapshot) return std::nullopt;
  return std::move(*snapshot);
}

void save(const UsageSnapshot& snapshot) { jsonFile().saveText(encode(snapshot)); }

}  // namespace vesk::SnapshotStore
