/*
 * Turns a login item into one desktop-entry file: its presence and two of its keys are the whole
 * state, so nothing is cached and a change made by another program shows at the next isEnabled().
 * The two factories fix the file's path and the program's details, entryText() renders them, and
 * registerExecutable() stores the result through AtomicFile.
 */
#include "Platform/AutostartEntry.h"

#include <sstream>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

namespace vesk {
namespace {

// An Exec argument in double quotes with `"`, `` ` ``, `$` and `\` escaped, then every
// backslash escaped once more because the value is a desktop-entry string.
std::string quotedExec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    // Second pass, for the string value: the path /a$b is "/a\$b" after the first loop and
    // "/a\\$b" after this one, and a lone backslash ends up as four. A line break becomes \n,
    // since a raw one would end the Exec line.
    if (c == '\\') escaped += '\\';
    if (c == '\n') { escaped += "\\n"; continue; }
    escaped += c;
  }
  return escaped;
}

// Looks at lines that start with exactly key=, in whichever group they stand, and one match is
// enough. Trailing spaces and carriage returns are dropped, so "Hidden=true \r" counts as true,
// but "Hidden = true" and "Hidden=True" do not.
bool flagSet(const std::string& text, const std::string& key, const std::string& value) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string rest = line.substr(key.size() + 1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
    if (rest == value) return true;
  }
  return false;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path entryFile, Program program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

std::shared_ptr<AutostartEntry> AutostartEntry::forThisMachine() {
  return std::make_shared<AutostartEntry>(Paths::configHome() / "autostart" /
                                          (std::string(Paths::kBundleId) + ".desktop"));
}

std::shared_ptr<AutostartEntry> AutostartEntry::forWidgetHost() {
  Program host;
  host.name = "Vesk Widgets";
  host.comment = "Put AI limits, agent sessions and website status on the desktop";
  host.arguments = {"--autostart"};
  return std::make_shared<AutostartEntry>(
      Paths::configHome() / "autostart" / (std::string(Paths::kBundleId) + ".Widgets.desktop"), std::move(host));
}

std::string AutostartEntry::entryText(const std::filesystem::path& executable, const Program& program) {
  std::string exec = quotedExec(executable.string());
  for (const auto& argument : program.arguments) exec += " " + quotedExec(argument);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + program.name + "\n"
         "Comment=" + program.comment + "\n"
         "Exec=" + exec + "\n"
         "Icon=app.halvendrik.Vesk\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n"
         "X-GNOME-Autostart-Delay=2\n";
}

// The autostart folder is made when the entry is written; it only needs a known home for it.
bool AutostartEntry::isAvailable() const { return entryFile_.is_absolute(); }

bool AutostartEntry::isEnabled() const {
  // A file that is missing, unreadable or larger than 64 KiB counts as disabled. One with neither
  // key counts as enabled.
  const auto text = AtomicFile::read(entryFile_, 64 * 1024);
  if (!text) return false;
  return !flagSet(*text, "Hidden", "true") && !flagSet(*text, "X-GNOME-Autostart-enabled", "false");
}

void AutostartEntry::registerExecutable(const std::filesystem::path& executable) {
  // The temporary file is written beside the entry, so the folder has to exist first. The write
  // replaces the whole entry, which also drops a Hidden=true set earlier.
  std::filesystem::create_directories(entryFile_.parent_path());
  AtomicFile::write(entryFile_, entryText(executable, program_), 0644);
}

// Removing an entry that does not exist is no error; other failures throw.
void AutostartEntry::unregister() { std::filesystem::remove(entryFile_); }

}  // namespace vesk
