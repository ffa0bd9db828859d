/*
 * Holds the table of known applications and decides by path whether a folder is one of their
 * caches. Each owner's identifiers, name and executables are defined once and copied by row into
 * the layouts of standard and linuxLayouts, so rows of one owner agree. owns combines folders and
 * acceptsProfile to match an item against a layout. It compares paths as text and does not touch
 * the disk.
 */
#include "Core/Cleanup/CleanupCacheLayout.h"

#include <algorithm>

namespace vesk {
namespace {

using Kind = CleanupCacheLayout::Kind;

// A given list replaces the base name at the front, and the helper identifiers follow it. With
// "com.hnc.Discord" alone the result has five entries, the base and four helpers; Mattermost
// passes two names of its own and gets six.
std::vector<std::string> withHelpers(const std::string& base, std::vector<std::string> before = {}) {
  if (before.empty()) before.push_back(base);
  for (const char* suffix : {".helper", ".helper.Renderer", ".helper.Plugin", ".helper.GPU"})
    before.push_back(base + suffix);
  return before;
}

// One application: its identifiers, shown name and Linux executables.
struct Owner {
  std::vector<std::string> ids;
  std::string name;
  std::vector<std::string> executables;
};

// Built on first use and shared by reference afterwards; row copies the fields, so a layout does
// not depend on this object.
const Owner& chrome() {
  static const Owner owner{{"com.google.Chrome"}, "Google Chrome", {"chrome", "google-chrome", "google-chrome-stable"}};
  return owner;
}
const Owner& edge() {
  static const Owner owner{{"com.microsoft.edgemac"}, "Microsoft Edge", {"msedge", "microsoft-edge", "microsoft-edge-stable"}};
  return owner;
}
const Owner& brave() {
  static const Owner owner{{"com.brave.Browser"}, "Brave", {"brave", "brave-browser"}};
  return owner;
}
// "chrome" is listed here as well as under Google Chrome, so a process of that name makes both
// owners count as running.
const Owner& chromium() {
  static const Owner owner{{"org.chromium.Chromium"}, "Chromium", {"chromium", "chromium-browser", "chrome"}};
  return owner;
}
// Without an executable name the activity check cannot prove this owner stopped, so it answers
// that it runs.
const Owner& arc() {
  static const Owner owner{{"company.thebrowser.Browser"}, "Arc", {}};
  return owner;
}
const Owner& codex() {
  static const Owner owner{{"com.openai.codex"}, "Codex", {"codex", "Codex"}};
  return owner;
}
// The three identifiers share one list of executables: asking about one edition also finds a
// process of another.
const Owner& firefox() {
  static const Owner owner{{"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly"},
                           "Firefox",
                           {"firefox", "firefox-bin", "firefox-esr"}};
  return owner;
}
const Owner& slack() {
  static const Owner owner{{"com.tinyspeck.slackmacgap", "com.tinyspeck.slackmacgap.helper"}, "Slack", {"slack", "Slack"}};
  return owner;
}
const Owner& mattermost() {
  static const Owner owner{withHelpers("Mattermost.Desktop", {"Mattermost.Desktop", "Mattermost"}), "Mattermost",
                           {"mattermost-desktop", "Mattermost"}};
  return owner;
}
const Owner& discord() {
  static const Owner owner{withHelpers("com.hnc.Discord"), "Discord", {"Discord", "discord"}};
  return owner;
}
const Owner& vscode() {
  static const Owner owner{withHelpers("com.microsoft.VSCode"), "Visual Studio Code", {"code", "code-oss", "codium"}};
  return owner;
}

// The values are matched to the struct's fields by position, so reordering the fields in the
// header changes their meaning here. The last field, rootHoldsOnlyCaches, is left at its default
// of true.
CleanupCacheLayout row(const std::filesystem::path& root, const Owner& owner, Kind kind) {
  return {root, owner.ids, owner.name, kind, owner.executables};
}

// A browser's profile folder in the configuration folder: passwords and history beside the
// GPU caches, so only the caches inside its profiles count.
CleanupCacheLayout profileRow(const std::filesystem::path& root, const Owner& owner) {
  CleanupCacheLayout layout = row(root, owner, Kind::chromium);
  layout.rootHoldsOnlyCaches = false;
  return layout;
}

// The empty check matters because all_of is true for an empty range: without it "Profile " with no
// number would pass. "12" passes, "1a" does not.
bool isProfileNumber(std::string_view rest) {
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// CleanupCacheActivity also looks up executables by identifier in this table. An owner listed only
// in linuxLayouts would have no known executable there and would count as running for good.
std::vector<CleanupCacheLayout> CleanupCacheLayout::standard(const std::filesystem::path& home) {
  const auto caches = home / "Library/Caches";
  const auto support = home / "Library/Application Support";
  const auto containers = home / "Library/Containers";
  return {
      row(caches / "Google/Chrome", chrome(), Kind::chromium),
      row(caches / "Microsoft Edge", edge(), Kind::chromium),
      row(caches / "BraveSoftware/Brave-Browser", brave(), Kind::chromium),
      row(caches / "Chromium", chromium(), Kind::chromium),
      row(caches / "Arc/User Data", arc(), Kind::chromium),
      row(caches / "Codex", codex(), Kind::chromium),
      row(caches / "Firefox/Profiles", firefox(), Kind::firefox),
      row(support / "Slack", slack(), Kind::application),
      row(containers / "com.tinyspeck.slackmacgap/Data/Library/Application Support/Slack", slack(), Kind::application),
      row(support / "Mattermost", mattermost(), Kind::application),
      row(containers / "Mattermost.Desktop/Data/Library/Application Support/Mattermost", mattermost(),
          Kind::application),
      row(containers / "Mattermost/Data/Library/Application Support/Mattermost", mattermost(), Kind::application),
      row(support / "discord", discord(), Kind::application),
      row(support / "Code", vscode(), Kind::application),
  };
}

std::vector<CleanupCacheLayout> CleanupCacheLayout::linuxLayouts(const std::filesystem::path& cacheHome,
                                                          const std::filesystem::path& configHome) {
  // Chromium-based browsers keep the disk and code caches under the cache folder and the GPU
  // cache beside the profile in the configuration folder: both places are layouts.
  return {
      row(cacheHome / "google-chrome", chrome(), Kind::chromium),
      profileRow(configHome / "google-chrome", chrome()),
      row(cacheHome / "microsoft-edge", edge(), Kind::chromium),
      profileRow(configHome / "microsoft-edge", edge()),
      row(cacheHome / "BraveSoftware/Brave-Browser", brave(), Kind::chromium),
      profileRow(configHome / "BraveSoftware/Brave-Browser", brave()),
      row(cacheHome / "chromium", chromium(), Kind::chromium),
      profileRow(configHome / "chromium", chromium()),
      profileRow(configHome / "Codex", codex()),
      row(cacheHome / "mozilla/firefox", firefox(), Kind::firefox),
      row(configHome / "Slack", slack(), Kind::application),
      row(configHome / "Mattermost", mattermost(), Kind::application),
      row(configHome / "discord", discord(), Kind::application),
      row(configHome / "Code", vscode(), Kind::application),
  };
}

// A hidden name or one with a slash or a null byte is refused for each kind. Firefox then takes
// whatever is left, while the Chromium kind takes "Default", "Guest Profile" and names such as
// "Profile 2".
bool CleanupCacheLayout::acceptsProfile(std::string_view name) const {
  if (name.empty() || name.front() == '.') return false;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  if (kind == Kind::firefox) return true;
  if (name == "Default" || name == "Guest Profile") return true;
  constexpr std::string_view kProfile = "Profile ";
  return name.substr(0, kProfile.size()) == kProfile && isProfileNumber(name.substr(kProfile.size()));
}

// The lists are static, so the returned reference stays valid after the layout is gone.
const std::vector<std::string>& CleanupCacheLayout::folders() const {
  static const std::vector<std::string> kFirefox = {"cache2"};
  static const std::vector<std::string> kOthers = {"Cache", "Code Cache", "GPUCache"};
  return kind == Kind::firefox ? kFirefox : kOthers;
}

// For an application, root/Cache matches. For a browser the item must lie exactly one profile
// deeper: root/Default/Cache matches, while root/Cache and root/Default/x/Cache do not.
bool CleanupCacheLayout::owns(const std::filesystem::path& item) const {
  const auto& names = folders();
  if (std::find(names.begin(), names.end(), item.filename().string()) == names.end()) return false;
  const auto parent = item.parent_path();
  if (kind == Kind::application) return parent == root;
  return parent.parent_path() == root && acceptsProfile(parent.filename().string());
}

}  // namespace vesk
