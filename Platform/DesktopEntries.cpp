/*
 * Works out which installed application opens a MIME type or URL scheme, and turns that
 * application's Exec value into an argument vector. Catalog::read takes the folders from
 * Directories, parses the mimeapps.list files and then the .desktop files into memory, and the
 * lookups answer from that copy. Earlier folders win over later ones, so the order of the
 * directory vectors decides the result. Both kinds of file go through parseKeyFile, which leaves
 * escapes alone; load and splitList resolve them afterwards.
 */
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
  // Points into the map, whose nodes stay put when more groups are inserted. It is null until the
  // first header, so keys before that are skipped.
  Group* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // A repeated header selects the same map again, so its new keys join the earlier ones.
      current = &file[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    // Only the first '=' splits: "Exec=env A=1 app" gives the key "Exec" and the value "env A=1
    // app".
    current->emplace(std::string(trim(line.substr(0, equals))), std::string(trim(line.substr(equals + 1))));
  }
  return file;
}

// Resolves \s \n \t \r \\ (and, for lists, keeps "\;" for the splitter).
std::string unescape(std::string_view value, bool keepSemicolonEscape = false) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is copied as it is.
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

// Unescaping leaves "\;" marked so that the loop can tell it from a separator: "a\;b;c;" gives
// "a;b" and "c". Empty items are dropped, so a trailing ';' adds nothing.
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
  // An unset PATH gets the fallback; one that is set but empty is used as it is and finds nothing.
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      fs::path candidate = fs::path(dir) / program;
      std::error_code error;
      // Folders can carry the execute bit too, hence the check of the file type. The error_code
      // overload makes a missing file count as false instead of throwing.
      if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

namespace {

// Unlike PATH above, a variable that is set but empty also takes the fallback. Entries that are
// not absolute are dropped: "/a:b:/c" gives "/a" and "/c".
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

// Every .desktop file below one applications folder, by id, and the subfolders walked.
// Symbolic links to files count (the system's folders are full of them); linked folders are
// not entered. A file directly in the folder wins over a subfolder's file of the same id.
std::map<std::string, fs::path, std::less<>> entriesIn(const fs::path& applications, std::vector<fs::path>& folders) {
  std::map<std::string, fs::path, std::less<>> entries;
  std::error_code error;
  // With the error_code forms a missing folder yields an empty map, and an error while stepping
  // ends the walk with what was found so far.
  fs::recursive_directory_iterator it(applications, fs::directory_options::skip_permission_denied, error);
  if (!error) folders.push_back(applications);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    // Kept apart from error, so that a failed query on one file does not end the loop.
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) folders.push_back(path);
    if (path.extension() != ".desktop") continue;
    // Follows links, so a dangling link or a folder with this extension is passed over.
    if (!it->is_regular_file(ignored)) continue;
    std::string id = fs::relative(path, applications, ignored).string();
    std::replace(id.begin(), id.end(), '/', '-');
    // The walk order is unspecified, so the result must not depend on it: a file at the top
    // replaces an id already present, a nested one does not. Regular files "a-b.desktop" and
    // "a/b.desktop" compete for one id this way.
    if (path.parent_path() == applications) entries.insert_or_assign(std::move(id), path);
    else entries.emplace(std::move(id), path);
  }
  return entries;
}

bool lists(const DesktopEntry& entry, std::string_view mimeType) {
  return std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), mimeType) != entry.mimeTypes.end();
}

bool isPlainId(std::string_view id) {
  return !id.empty() && id.find('/') == std::string_view::npos && !id.starts_with('.');
}

}  // namespace

Directories Directories::fromEnvironment() {
  Directories dirs;
  // The user's own folder goes first in each vector, which gives it precedence over the system's.
  dirs.config.push_back(Paths::configHome());
  for (auto& dir : splitDirs("XDG_CONFIG_DIRS", "/etc/xdg")) dirs.config.push_back(std::move(dir));
  dirs.data.push_back(Paths::dataHome());
  for (auto& dir : splitDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) dirs.data.push_back(std::move(dir));
  std::string_view current = std::getenv("XDG_CURRENT_DESKTOP") ? std::getenv("XDG_CURRENT_DESKTOP") : "";
  while (!current.empty()) {
    size_t colon = current.find(':');
    std::string name(current.substr(0, colon));
    // Lower-cases ASCII alone, whatever the locale: "ubuntu:GNOME" gives "ubuntu" and "gnome",
    // from which Catalog::read builds file names.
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
  // An absent key compares unequal to any text: without Type the file is refused, without Hidden
  // it is kept.
  if (value(keys, "Type") != "Application" || value(keys, "Hidden") == "true") return std::nullopt;
  // Checked when the entry is loaded, so a catalog does not notice a program installed after it
  // was read.
  if (auto tryExec = value(keys, "TryExec"); tryExec && !findProgram(unescape(*tryExec))) return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.path = path;
  entry.name = unescape(value(keys, "Name").value_or(""));
  // The first of two escape passes: "\\$" in the file becomes "\$" here, and commandLine turns
  // that into "$" inside quotes.
  entry.exec = unescape(value(keys, "Exec").value_or(""));
  entry.icon = unescape(value(keys, "Icon").value_or(""));
  if (auto types = value(keys, "MimeType")) entry.mimeTypes = splitList(*types);
  return entry;
}

Catalog Catalog::read(const Directories& dirs) {
  Catalog catalog;
  std::vector<std::pair<fs::path, bool>> files;  // path, desktop-specific
  auto addFolder = [&](const fs::path& folder) {
    // The order of files becomes the precedence of mimeApps_. With the desktop "gnome",
    // gnome-mimeapps.list comes before mimeapps.list in each folder.
    for (const auto& desktop : dirs.desktops) files.emplace_back(folder / (desktop + "-mimeapps.list"), true);
    files.emplace_back(folder / "mimeapps.list", false);
    std::error_code error;
    if (fs::is_directory(folder, error)) catalog.sources_.push_back(folder);
  };
  for (const auto& dir : dirs.config) addFolder(dir);
  for (const auto& dir : dirs.data) {
    addFolder(dir / "applications");
    // An application folder that does not exist yet appears in its parent.
    std::error_code error;
    if (!fs::is_directory(dir / "applications", error) && fs::is_directory(dir, error)) catalog.sources_.push_back(dir);
  }
  for (const auto& [path, desktopSpecific] : files) {
    auto text = AtomicFile::read(path, kMaxFileBytes);
    if (!text) continue;
    KeyFile file = parseKeyFile(*text);
    auto lists = [&](std::string_view name) {
      Lists result;
      if (auto group = file.find(name); group != file.end()) {
        for (const auto& [mimeType, ids] : group->second) result.emplace(mimeType, splitList(ids));
      }
      return result;
    };
    catalog.mimeApps_.push_back({desktopSpecific, lists("Default Applications"), lists("Added Associations"),
                                 lists("Removed Associations")});
  }

  for (const auto& dir : dirs.data) {
    for (const auto& [id, path] : entriesIn(dir / "applications", catalog.sources_)) {
      // An id stays taken even when load returned none for it; that empty entry is what blocks the
      // id in later directories.
      if (catalog.index_.contains(id)) continue;
      // The size before the append is the position of the new entry, so the index must be filled
      // first.
      catalog.index_.emplace(id, catalog.entries_.size());
      catalog.entries_.emplace_back(id, load(path, id));
    }
  }
  // addFolder and entriesIn can both add an application folder. std::unique drops only
  // neighbouring duplicates, so the list is sorted first.
  std::sort(catalog.sources_.begin(), catalog.sources_.end());
  catalog.sources_.erase(std::unique(catalog.sources_.begin(), catalog.sources_.end()), catalog.sources_.end());
  return catalog;
}

std::optional<DesktopEntry> Catalog::find(std::string_view id) const {
  if (!isPlainId(id)) return std::nullopt;
  auto found = index_.find(id);
  // None covers both an unknown id and one whose file load refused.
  return found == index_.end() ? std::nullopt : entries_[found->second].second;
}

// Gathers the lists in one pass over the files, then tries defaults, additions and finally the
// entries' own MIME types. The pointers in defaults refer to mimeApps_, which stays unchanged
// during the call.
std::optional<DesktopEntry> Catalog::defaultHandler(std::string_view mimeType) const {
  std::vector<const std::vector<std::string>*> defaults;
  std::vector<std::string> added;
  std::set<std::string, std::less<>> removed;
  auto listed = [&](const Lists& lists) -> const std::vector<std::string>* {
    auto found = lists.find(mimeType);
    return found == lists.end() ? nullptr : &found->second;
  };
  for (const MimeApps& file : mimeApps_) {
    if (auto ids = listed(file.defaults)) defaults.push_back(ids);
    // Desktop-specific files contribute defaults alone.
    if (file.desktopSpecific) continue;
    // A removal only hides additions of lower precedence, so it joins the set after them.
    if (auto ids = listed(file.added)) {
      for (const auto& id : *ids) {
        // When an earlier file removes an id and a later one adds it, the addition is skipped; the
        // other way round it stands.
        if (!removed.contains(id)) added.push_back(id);
      }
    }
    if (auto ids = listed(file.removed)) removed.insert(ids->begin(), ids->end());
  }
  // A surviving addition outweighs a removal and needs no MimeType line. Otherwise the entry must
  // list the type itself and not be removed.
  auto associated = [&](const DesktopEntry& entry) {
    if (std::find(added.begin(), added.end(), entry.id) != added.end()) return true;
    return lists(entry, mimeType) && !removed.contains(entry.id);
  };
  for (const auto* ids : defaults) {
    for (const auto& id : *ids) {
      if (auto entry = find(id); entry && associated(*entry)) return entry;
    }
  }
  for (const auto& id : added) {
    if (auto entry = find(id)) return entry;
  }
  // Entries are in search order, so the earlier data directory wins; within one directory the
  // order of the ids decides.
  for (const auto& [id, entry] : entries_) {
    if (removed.contains(id)) continue;
    if (entry && lists(*entry, mimeType)) return entry;
  }
  return std::nullopt;
}

std::optional<DesktopEntry> Catalog::schemeHandler(std::string_view scheme) const {
  return defaultHandler("x-scheme-handler/" + std::string(scheme));
}

std::vector<std::string> commandLine(const DesktopEntry& entry) {
  // Split first: quoted arguments keep their spaces; inside quotes a backslash escapes
  // '"', '`', '$' and '\'.
  std::vector<std::string> words;
  std::string word;
  // inWord is separate from word so that a pair of empty quotes still yields an empty argument.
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
  // An unclosed quote makes the whole value unusable, so no partial command is returned.
  if (quoted) return {};
  if (inWord) words.push_back(std::move(word));

  std::vector<std::string> argv;
  // Codes are expanded after splitting, so "%c" with the name "Text Editor" stays one argument.
  for (const auto& arg : words) {
    if (arg == "%i") {
      if (!entry.icon.empty()) argv.insert(argv.end(), {"--icon", entry.icon});
      continue;
    }
    // A word that is only such a code is dropped whole, as it would otherwise leave an empty
    // argument. Inside a longer word just the code goes: "--file=%f" becomes "--file=".
    if (arg.size() == 2 && arg[0] == '%' && std::string_view("fFuUdDnNvm").find(arg[1]) != std::string_view::npos) continue;
    std::string expanded;
    for (size_t i = 0; i < arg.size(); ++i) {
      // A '%' at the very end is literal, while "100%%" becomes "100%".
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
