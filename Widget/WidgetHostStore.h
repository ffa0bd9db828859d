#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Widget/WidgetInstance.h"

// The widget host's one file: the widgets on the desktop and each one's configuration.
// JSON, written whole and atomically; vesk-widgets is its only reader and writer.
namespace vesk::WidgetHostStore {

inline constexpr const char* kFileName = "widgets.json";

// $XDG_CONFIG_HOME/app.halvendrik.Vesk/widgets.json
std::filesystem::path fileURL();

std::string encode(const std::vector<WidgetInstance>& widgets);
// The widgets a text describes. A text that is not a host file gives none; an entry that is
// not a widget (unknown kind, missing or repeated id) is left out; a family the widget does
// not support becomes its first one, an unknown provider Claude.
std::vector<WidgetInstance> decode(std::string_view text);

// The stored widgets; none when the file is missing or damaged (a damaged file is logged).
std::vector<WidgetInstance> load(const std::filesystem::path& file);
// Throws std::system_error when the file cannot be written; the previous file then stays.
void save(const std::filesystem::path& file, const std::vector<WidgetInstance>& widgets);

// A fresh id that no widget of `widgets` has.
std::string newID(const std::vector<WidgetInstance>& widgets);

}  // namespace vesk::WidgetHostStore
