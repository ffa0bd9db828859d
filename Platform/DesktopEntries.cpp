#include "Platform/DesktopEntries.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

namespace vesk::DesktopEntries {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFileBytes = 1u << 20;
using Group = std::map<std::string, std::string, std::less<>>;
using KeyFile = std::map<std::string, Group, std::less<>>;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Groups and their keys; the first occurrence of a group or key wins.
KeyFile parseKeyFile(std::string_view text) {
  KeyFile file;
  Group* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = &file[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    current->emplace(std::string(trim(line.substr(0, equals))), std::string(trim(line.substr(equals + 1))));
  }
  return file;
}

// Resolves \s \n \t \r \\ (and, for lists, keeps "\;" for the splitter).
std::string unescape(std::string_view value, bool keepSemicolonEscape = false) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case ';': out += keepSemicolonEscape ? "\\;" : ";"; break;
      default: out += '\\'; out += next;
    }
  }
  return out;
}

std::vector<std::string> splitList(std::string_view value) {
  std::string resolved = unescape(value, true);
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (resolved[i] == '\\' && i + 1 < resolved.size() && resolved[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (resolved[i] == ';') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += resolved[i];
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

std::optional<std::string> value(const Group& group, std::string_view key) {
  auto found = group.find(key);
  if (found == group.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<fs::path> findProgram(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0 ? std::optional<fs::path>(program) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      fs::path candidate = fs::path(dir) / program;
      std::error_code error;
      if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

namespace {

std::vector<fs::path> splitDirs(const char* variable, const char* fallback) {
  const char* raw = std::getenv(variable);
  std::string_view list = raw && *raw ? raw : fallback;
  std::vector<fs::path> dirs;
  while (true) {
    size_t colon = list.find(':');
    std::string_view dir = list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    if (colon == std::string_view::npos) return dirs;
    list.remove_prefix(colon + 1);
  }
}

// Every .desktop file below one applications folder, by id. Symbolic links to files count (the
// system's folders are full of them); linked folders are not entered.
std::map<std::string, fs::path, std::less<>> entriesIn(const fs::path& applications) {
  std::map<std::string, fs::path, std::less<>> entries;
  std::error_code error;
  fs::recursive_directory_iterator it(applications, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != ".desktop") continue;
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    std::string id = fs::relative(path, applications, ignored).string();
    std::replace(id.begin(), id.end(), '/', '-');
    entries.emplace(std::move(id), path);
  }
  return entries;
}

struct Associations {
  std::vector<std::vector<std::string>> defaults;  // per mimeapps.list, in precedence order
  std::vector<std::string> added;
  std::set<std::string, std::less<>> removed;
};

Associations associations(std::string_view mimeType, const Directories& dirs) {
  std::vector<std::pair<fs::path, bool>> files;  // path, desktop-specific
  auto addFolder = [&](const fs::path& folder) {
    for (const auto& desktop : dirs.desktops) files.emplace_back(folder / (desktop + "-mimeapps.list"), true);
    files.emplace_back(folder / "mimeapps.list", false);
  };
  for (const auto& dir : dirs.config) addFolder(dir);
  for (const auto& dir : dirs.data) addFolder(dir / "applications");

  Associations result;
  for (const auto& [path, desktopSpecific] : files) {
    auto text = AtomicFile::read(path, kMaxFileBytes);
    if (!text) continue;
    KeyFile file = parseKeyFile(*text);
    auto list = [&](std::string_view group) -> std::vector<std::string> {
      auto found = file.find(group);
      if (found == file.end()) return {};
      auto entry = value(found->second, mimeType);
      return entry ? splitList(*entry) : std::vector<std::string>{};
    };
    result.defaults.push_back(list("Default Applications"));
    if (desktopSpecific) continue;
    // A removal only hides additions of lower precedence, so it joins the set after them.
    for (auto& id : list("Added Associations")) {
      if (!result.removed.contains(id)) result.added.push_back(std::move(id));
    }
    for (auto& id : list("Removed Associations")) result.removed.insert(std::move(id));
  }
  return result;
}

bool lists(const DesktopEntry& entry, std::string_view mimeType) {
  return std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), mimeType) != entry.mimeTypes.end();
}

}  // namespace

Directories Directories::fromEnvironment() {
  Directories dirs;
  dirs.config.push_back(Paths::configHome());
  for (auto& dir : splitDirs("XDG_CONFIG_DIRS", "/etc/xdg")) dirs.config.push_back(std::move(dir));
  dirs.data.push_back(Paths::dataHome());
  for (auto& dir : splitDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) dirs.data.push_back(std::move(dir));
  std::string_view current = std::getenv("XDG_CURRENT_DESKTOP") ? std::getenv("XDG_CURRENT_DESKTOP") : "";
  while (!current.empty()) {
    size_t colon = current.find(':');
    std::string name(current.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (!name.empty()) dirs.desktops.push_back(std::move(name));
    current = colon == std::string_view::npos ? std::string_view{} : current.substr(colon + 1);
  }
  return dirs;
}

std::optional<DesktopEntry> load(const fs::path& path, std::string id) {
  auto text = AtomicFile::read(path, kMaxFileBytes);
  if (!text) return std::nullopt;
  KeyFile file = parseKeyFile(*text);
  auto group = file.find("Desktop Entry");
  if (group == file.end()) return std::nullopt;
  const Group& keys = group->second;
  if (value(keys, "Type") != "Application" || value(keys, "Hidden") == "true") return std::nullopt;
  if (auto tryExec = value(keys, "TryExec"); tryExec && !findProgram(unescape(*tryExec))) return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.path = path;
  entry.name = unescape(value(keys, "Name").value_or(""));
  entry.exec = unescape(value(keys, "Exec").value_or(""));
  entry.icon = unescape(value(keys, "Icon").value_or(""));
  if (auto types = value(keys, "MimeType")) entry.mimeTypes = splitList(*types);
  return entry;
}

std::optional<DesktopEntry> find(std::string_view id, const Directories& dirs) {
  if (id.empty() || id.find('/') != std::string_view::npos || id.starts_with('.')) return std::nullopt;
  // The first file with the id decides, even when it hides the application.
  for (const auto& dir : dirs.data) {
    fs::path direct = dir / "applications" / id;
    std::error_code error;
    if (fs::is_regular_file(direct, error)) return load(direct, std::string(id));
    if (id.find('-') == std::string_view::npos) continue;  // only subfolders can hold it otherwise
    auto entries = entriesIn(dir / "applications");
    if (auto found = entries.find(id); found != entries.end()) return load(found->second, std::string(id));
  }
  return std::nullopt;
}

std::optional<DesktopEntry> defaultHandler(std::string_view mimeType, const Directories& dirs) {
  Associations known = associations(mimeType, dirs);
  auto associated = [&](const DesktopEntry& entry) {
    if (std::find(known.added.begin(), known.added.end(), entry.id) != known.added.end()) return true;
    return lists(entry, mimeType) && !known.removed.contains(entry.id);
  };
  for (const auto& ids : known.defaults) {
    for (const auto& id : ids) {
      if (auto entry = find(id, dirs); entry && associated(*entry)) return entry;
    }
  }
  for (const auto& id : known.added) {
    if (auto entry = find(id, dirs)) return entry;
  }
  std::set<std::string, std::less<>> seen;
  for (const auto& dir : dirs.data) {
    for (const auto& [id, path] : entriesIn(dir / "applications")) {
      if (!seen.insert(id).second || known.removed.contains(id)) continue;
      auto entry = load(path, id);
      if (entry && lists(*entry, mimeType)) return entry;
    }
  }
  return std::nullopt;
}

std::optional<DesktopEntry> schemeHandler(std::string_view scheme, const Directories& dirs) {
  return defaultHandler("x-scheme-handler/" + std::string(scheme), dirs);
}

std::vector<std::string> commandLine(const DesktopEntry& entry) {
  // Split first: quoted arguments keep their spaces; inside quotes a backslash escapes
  // '"', '`', '$' and '\'.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  const std::string& exec = entry.exec;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        word += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '"') {
      quoted = inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return {};
  if (inWord) words.push_back(std::move(word));

  std::vector<std::string> argv;
  for (const auto& arg : words) {
    if (arg == "%i") {
      if (!entry.icon.empty()) argv.insert(argv.end(), {"--icon", entry.icon});
      continue;
    }
    if (arg.size() == 2 && arg[0] == '%' && std::string_view("fFuUdDnNvm").find(arg[1]) != std::string_view::npos) continue;
    std::string expanded;
    for (size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%' || i + 1 == arg.size()) {
        expanded += arg[i];
        continue;
      }
      switch (arg[++i]) {
        case '%': expanded += '%'; break;
        case 'c': expanded += entry.name; break;
        case 'k': expanded += entry.path.string(); break;
        default: break;  // file and URL codes expand to nothing when starting bare
      }
    }
    argv.push_back(std::move(expanded));
  }
  if (argv.empty()) return {};
  return argv;
}

}  // namespace vesk::DesktopEntries
