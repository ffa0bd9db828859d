#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One installed application as its freedesktop .desktop file describes it.
struct DesktopEntry {
  std::string id;  // desktop file id: path below applications/ with "/" as "-", e.g. "org.x.App.desktop"
  std::filesystem::path path;
  std::string name;
  std::string exec;  // the Exec value, general escapes already resolved
  std::string icon;
  std::vector<std::string> mimeTypes;
};

// Which application opens what, the freedesktop way: .desktop files below
// <data dir>/applications and the mimeapps.list files of the MIME applications specification.
namespace DesktopEntries {

struct Directories {
  std::vector<std::filesystem::path> config;  // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS
  std::vector<std::filesystem::path> data;    // XDG_DATA_HOME, then XDG_DATA_DIRS
  std::vector<std::string> desktops;          // XDG_CURRENT_DESKTOP, lower-cased, in order

  static Directories fromEnvironment();
};

// Reads one .desktop file. None when it is unreadable, has no [Desktop Entry] group, is not of
// type Application, is Hidden, or names a TryExec program that is not installed.
std::optional<DesktopEntry> load(const std::filesystem::path& path, std::string id);

// Every installed application and every mimeapps.list, read once, so that lookups touch no
// file. Reading walks and parses them all: do it off the main thread.
class Catalog {
 public:
  static Catalog read(const Directories& dirs);

  // The installed entry with that id: the first one along the data directories. A Hidden file
  // hides the id in every later directory too.
  std::optional<DesktopEntry> find(std::string_view id) const;

  // The default application for a MIME type: the first installed and associated entry named
  // under [Default Applications] along the mimeapps.list files, else the most preferred
  // associated one ([Added Associations], then MimeType= lines), never one under
  // [Removed Associations].
  std::optional<DesktopEntry> defaultHandler(std::string_view mimeType) const;

  // The default application of a URL scheme ("x-scheme-handler/<scheme>").
  std::optional<DesktopEntry> schemeHandler(std::string_view scheme) const;

  // The folders whose changes can change an answer: the application folders that exist (with
  // their subfolders) or else their parent, and the folders that hold mimeapps.list files.
  const std::vector<std::filesystem::path>& sources() const { return sources_; }

 private:
  using Lists = std::map<std::string, std::vector<std::string>, std::less<>>;
  struct MimeApps {
    bool desktopSpecific = false;
    Lists defaults, added, removed;
  };

  std::vector<MimeApps> mimeApps_;  // in precedence order
  // The first file of each id along the data directories (none when it hides the id), in the
  // order the directories and their files are searched.
  std::vector<std::pair<std::string, std::optional<DesktopEntry>>> entries_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<std::filesystem::path> sources_;
};

// The executable that a program name stands for: a path with "/" as it is, else the first
// executable file of that name along $PATH (absolute entries only). None when there is none.
std::optional<std::filesystem::path> findProgram(const std::string& program);

// The argument vector that starts the entry without files or URLs, following the Exec quoting
// rules and field codes. Empty when the Exec value cannot be split.
std::vector<std::string> commandLine(const DesktopEntry& entry);

}  // namespace DesktopEntries
}  // namespace vesk
