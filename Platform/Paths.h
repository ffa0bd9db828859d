#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::Paths {

// Identifier prefix of every queue, notification, log subsystem and folder of the app.
inline constexpr const char* kBundleId = "app.halvendrik.Vesk";
inline constexpr const char* kContainerName = "K4QW8N2R6T.app.halvendrik.vesk";

std::filesystem::path home();
std::filesystem::path dataHome();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path configHome();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path cacheHome();   // $XDG_CACHE_HOME or ~/.cache
std::filesystem::path stateHome();   // $XDG_STATE_HOME or ~/.local/state
// The folder for temporary files: $TMPDIR when it is absolute, else /tmp.
std::filesystem::path temporaryFolder();
// The command search path as set ($PATH); empty when unset.
std::string searchPath();

// The folder shared by vesk, vesk-widgets and vesk-hook; created with mode 0700 on first use.
// Throws std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path sharedContainer();
// The container path without touching the disk.
std::filesystem::path sharedContainerPath();

std::filesystem::path sharedDefaultsFile();  // <container>/defaults.json
std::filesystem::path appDefaultsFile();     // $XDG_CONFIG_HOME/app.halvendrik.Vesk/defaults.json
std::filesystem::path applicationSupport(const std::string& name);  // $XDG_DATA_HOME/<name>

// `path` with every symbolic link in it resolved (the part that does not exist kept as it
// is); the path as given when it cannot be resolved.
std::filesystem::path resolved(const std::filesystem::path& path);
// The same, none when it cannot be resolved.
std::optional<std::filesystem::path> weaklyCanonical(const std::filesystem::path& path);
// The existing `path` with every symbolic link in it resolved; none when it does not exist or
// cannot be resolved.
std::optional<std::filesystem::path> canonical(const std::filesystem::path& path);
// Where the kernel's own walk of an existing `path` ends (links resolved): one open and one
// readlink, where resolving component by component costs a stat and a readlink for each of
// them. None when the path cannot be opened.
std::optional<std::filesystem::path> openedPath(const std::filesystem::path& path);
// Whether something is at `path` (links followed).
bool exists(const std::filesystem::path& path);
// Whether `path` is a folder (links followed).
bool isDirectory(const std::filesystem::path& path);
// Whether `path` is a regular file (links followed) this user may run.
bool isExecutableFile(const std::filesystem::path& path);
// Deletes the file (or empty folder) at `path`; what is missing or cannot be deleted stays,
// silently.
void removeIfPresent(const std::filesystem::path& path) noexcept;

// Creates a folder (and its parents) and sets its mode; existing folders get the mode too.
void createPrivateDirectory(const std::filesystem::path& dir, mode_t mode = 0700);

}  // namespace vesk::Paths
