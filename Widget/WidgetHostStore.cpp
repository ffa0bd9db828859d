/*
 * Turns the list of placed widgets into JSON and back, as text or as one file on disk. encode()
 * and save() build the same document, and decode() and load() go through the same reader, so text
 * and file follow one set of rules. The checks sit on the reading side: a bad entry is dropped or
 * given defaults while its neighbours stay.
 */
#include "Widget/WidgetHostStore.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "Platform/JsonFile.h"
#include "Platform/JsonParse.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace vesk::WidgetHostStore {
namespace {

constexpr std::size_t kMaxFileBytes = 1u << 20;
// Written into each document; fromDocument() does not look at it, so raising it does not change
// what loads.
constexpr int kVersion = 1;

const Log& log() {
  static const Log instance("widgets");
  return instance;
}

nlohmann::json toJson(const WidgetInstance& widget) {
  nlohmann::json json = {{"id", widget.id},
                         {"kind", std::string(kindName(widget.kind))},
                         {"family", std::string(rawValue(widget.family))},
                         {"provider", std::string(rawValue(widget.configuration.provider))}};
  // An unplaced widget gets neither key, which fromJson() reads back as no position.
  if (widget.position) {
    json["x"] = widget.position->x;
    json["y"] = widget.position->y;
  }
  return json;
}

std::optional<WidgetInstance> fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  // A missing key and a value of the wrong type give the same result, so a number under "id"
  // counts as no id.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  // Both limits are accepted: 100000 passes, 100001 does not. A value written as 12.0 is a float
  // to the JSON library and gives none as well.
  auto coordinate = [&](const char* key) -> std::optional<int> {
    auto found = json.find(key);
    if (found == json.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<long long>();
    if (value < -100'000 || value > 100'000) return std::nullopt;
    return static_cast<int>(value);
  };
  const auto id = text("id");
  const auto kindText = text("kind");
  // Id and kind have no default, so an entry lacking either is dropped. An id of 64 bytes still
  // passes, one of 65 does not.
  if (!id || id->empty() || id->size() > 64 || !kindText) return std::nullopt;
  const auto kind = widgetKindFromName(*kindText);
  if (!kind) return std::nullopt;
  WidgetInstance widget;
  widget.id = *id;
  widget.kind = *kind;
  const auto families = supportedFamilies(*kind);
  const auto family = widgetFamilyFromRaw(text("family").value_or(""));
  // The family must also be one this kind offers: a stored large on an aiLimits widget becomes
  // small.
  widget.family = family && std::find(families.begin(), families.end(), *family) != families.end() ? *family
                                                                                                   : families.front();
  const auto x = coordinate("x");
  const auto y = coordinate("y");
  // Half a position is no position: one bad coordinate leaves the widget unplaced but does not
  // drop it.
  if (x && y) widget.position = WidgetPosition{*x, *y};
  widget.configuration.provider = providerOptionFromRaw(text("provider").value_or("")).value_or(ProviderOption::claude);
  return widget;
}

}  // namespace

std::filesystem::path fileURL() { return Paths::configHome() / Paths::kBundleId / kFileName; }

namespace {
nlohmann::json document(const std::vector<WidgetInstance>& widgets) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& widget : widgets) list.push_back(toJson(widget));
  return nlohmann::json{{"version", kVersion}, {"widgets", list}};
}
}  // namespace

std::string encode(const std::vector<WidgetInstance>& widgets) { return document(widgets).dump(2); }

namespace {
std::vector<WidgetInstance> fromDocument(const nlohmann::json& parsed) {
  std::vector<WidgetInstance> widgets;
  if (!parsed.is_object()) return widgets;
  const auto list = parsed.find("widgets");
  if (list == parsed.end() || !list->is_array()) return widgets;
  std::set<std::string> ids;
  for (const auto& element : *list) {
    auto widget = fromJson(element);
    // insert().second is false for an id already seen, so the first of two equal ids wins and file
    // order is kept. A rejected entry never reaches the set and so does not use up its id.
    if (widget && ids.insert(widget->id).second) widgets.push_back(std::move(*widget));
  }
  return widgets;
}
}  // namespace

std::vector<WidgetInstance> decode(std::string_view text) {
  const auto parsed = JsonParse::parse(text);
  return parsed ? fromDocument(*parsed) : std::vector<WidgetInstance>{};
}

std::vector<WidgetInstance> load(const std::filesystem::path& file) {
  auto stored = JsonFile::read(file, kMaxFileBytes, RegularFile::Links::refuse);
  if (!stored) {
    // A missing file is normal before the first save and stays silent; other failures are logged.
    // Both give an empty list.
    if (!stored.isMissing()) log().error(stored.failure().describe(file) + "; no widgets are shown");
    return {};
  }
  return fromDocument(*stored);
}

void save(const std::filesystem::path& file, const std::vector<WidgetInstance>& widgets) {
  Paths::createPrivateDirectory(file.parent_path());
  JsonFile::write(file, document(widgets), 0600, 2);
}

// Joins two 32-bit draws into one 64-bit number and prints it as 16 hex digits padded with zeros,
// so 255 would become 00000000000000ff. The buffer of 17 holds the digits and the terminator. A
// number already in use is drawn again.
std::string newID(const std::vector<WidgetInstance>& widgets) {
  std::random_device random;
  for (;;) {
    char text[17];
    const unsigned long long value = (static_cast<unsigned long long>(random()) << 32) | random();
    std::snprintf(text, sizeof text, "%016llx", value);
    const std::string id(text);
    if (std::none_of(widgets.begin(), widgets.end(), [&](const WidgetInstance& w) { return w.id == id; })) return id;
  }
}

}  // namespace vesk::WidgetHostStore
