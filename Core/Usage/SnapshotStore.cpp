#include "Core/Usage/SnapshotStore.h"

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/AtomicFile.h"
#include "Platform/ExactJson.h"
#include "Platform/JsonFields.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/RegularFile.h"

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

std::optional<std::filesystem::path> fileURL() {
  try {
    return Paths::sharedContainer() / kFileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<UsageSnapshot> load() {
  auto file = fileURL();
  if (!file) {
    log().error(std::string("App Group container ") + Paths::kContainerName + " is unavailable");
    return std::nullopt;
  }
  auto text = RegularFile::read(*file, kMaxFileBytes);
  if (!text) {
    if (!text.isMissing()) log().error("Snapshot load failed: the file " + text.failure().describe());
    return std::nullopt;
  }
  try {
    return decode(*text);
  } catch (const std::exception& error) {
    log().error(std::string("Snapshot load failed: ") + error.what());
    return std::nullopt;
  }
}

void save(const UsageSnapshot& snapshot) {
  auto file = fileURL();
  if (!file) {
    throw std::filesystem::filesystem_error("App Group container is unavailable",
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  AtomicFile::write(*file, encode(snapshot));
}

}  // namespace vesk::SnapshotStore
