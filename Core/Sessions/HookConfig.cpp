/*
 * Finds, removes and adds this tool's entries in a hook configuration held as JSON. Ownership
 * rests on the command text alone, and isInstalled and removing share that test. installing runs
 * removing first, so repeating it replaces the entries instead of piling them up. The edits work
 * on a document passed by value and return the result, without touching files.
 */
#include "Core/Sessions/HookConfig.h"

namespace vesk::HookConfig {
namespace {

using json = nlohmann::json;

bool isArrayOfObjects(const json& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value) {
    if (!element.is_object()) return false;
  }
  return true;
}

// The group's "hooks" array when it is an array of objects.
const json* groupEntries(const json& group) {
  const auto entries = group.find("hooks");
  return entries != group.end() && isArrayOfObjects(*entries) ? &*entries : nullptr;
}

bool isOwnEntry(const json& entry) {
  const auto command = entry.find("command");
  return command != entry.end() && command->is_string() && isOwnCommand(command->get_ref<const std::string&>());
}

}  // namespace

std::string shellQuoted(std::string_view path) {
  std::string quoted = "'";
  for (char c : path) {
    // A single-quoted shell string cannot hold a quote, so it is closed, an escaped quote is added
    // and a new string opened: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

bool isOwnCommand(std::string_view command) {
  for (std::string_view name : kHelperNames) {
    if (command.find("/" + std::string(name) + "'") != std::string_view::npos) return true;
  }
  return false;
}

bool isInstalled(const json& document) {
  const auto hooks = document.find("hooks");
  if (hooks == document.end() || !hooks->is_object()) return false;
  for (const auto& groups : *hooks) {
    if (!isArrayOfObjects(groups)) continue;
    for (const auto& group : groups) {
      const json* entries = groupEntries(group);
      if (!entries) continue;
      for (const auto& entry : *entries) {
        if (isOwnEntry(entry)) return true;
      }
    }
  }
  return false;
}

json removing(json document) {
  const auto hooks = document.find("hooks");
  if (hooks == document.end() || !hooks->is_object()) return document;
  // The result is built apart, so the object being walked is not altered. Values of another shape
  // are copied over as they are.
  json kept = json::object();
  for (auto& [event, groups] : hooks->items()) {
    if (!isArrayOfObjects(groups)) {
      kept[event] = groups;
      continue;
    }
    json newGroups = json::array();
    for (const auto& group : groups) {
      const json* entries = groupEntries(group);
      if (!entries) {
        newGroups.push_back(group);
        continue;
      }
      json remaining = json::array();
      for (const auto& entry : *entries) {
        if (!isOwnEntry(entry)) remaining.push_back(entry);
      }
      // A group left with no entries is dropped, then an event left with no groups, then hooks
      // itself. Removing the sole entry of a document thus leaves no empty shells behind.
      if (remaining.empty()) continue;
      json newGroup = group;
      newGroup["hooks"] = std::move(remaining);
      newGroups.push_back(std::move(newGroup));
    }
    if (!newGroups.empty()) kept[event] = std::move(newGroups);
  }
  if (kept.empty()) document.erase("hooks");
  else document["hooks"] = std::move(kept);
  return document;
}

json installing(json document, std::string_view command, std::span<const std::string_view> events,
                const std::optional<std::string>& statusMessage) {
  document = removing(std::move(document));
  auto existing = document.find("hooks");
  json hooks = existing != document.end() && existing->is_object() ? *existing : json::object();
  for (std::string_view event : events) {
    const std::string key(event);
    // An event value that is not an array of objects cannot take a group, so a fresh array takes
    // its place. Groups already there stay ahead of the new one.
    json groups = hooks.contains(key) && isArrayOfObjects(hooks[key]) ? hooks[key] : json::array();
    json entry = {{"type", "command"}, {"command", command}, {"timeout", event == "SessionEnd" ? 2 : 5}};
    if (statusMessage) entry["statusMessage"] = *statusMessage;
    groups.push_back(json{{"hooks", json::array({std::move(entry)})}});
    hooks[key] = std::move(groups);
  }
  document["hooks"] = std::move(hooks);
  return document;
}

}  // namespace vesk::HookConfig
