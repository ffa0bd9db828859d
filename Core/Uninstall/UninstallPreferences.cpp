/*
 * Backs up a preference domain and later clears it, using the backup as the proof of what may be
 * removed. Preparing synchronizes the domain, reads its file and requires both to hold equal
 * values before serializing them. Clearing takes that backup, refuses if the domain has since come
 * to hold different values, removes the backed-up keys and checks that nothing is left.
 */
#include "Core/Uninstall/UninstallPreferences.h"

#include "Core/Uninstall/UninstallInventoryService.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/UserID.h"

namespace vesk::UninstallPreferences {
namespace {

constexpr std::int64_t kMaximumBytes = 4194304;

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

void validDomain(const std::filesystem::path& home, const std::string& domain, const std::filesystem::path& file) {
  std::string lower = domain;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::filesystem::path expected = home / "Library/Preferences" / (domain + ".plist");
  // Lowercasing makes "Com.Apple.Finder" fail the prefix test as well. The file must be spelled
  // exactly as the path built from the home folder and the domain.
  if (!UninstallInventoryService::validBundleIdentifier(domain) || domain.find('.') == std::string::npos ||
      lower.starts_with("com.apple.") || file.native() != expected.native())
    fail(UninstallFailure::unsafe);
}

}  // namespace

std::string prepare(PreferenceDomains& domains, const std::filesystem::path& home, const std::string& domain,
                    const std::filesystem::path& file) {
  validDomain(home, domain, file);
  // Synchronizing comes first, so that pending changes do not make the file and the domain differ.
  if (!domains.synchronize(domain)) fail(UninstallFailure::unavailable);
  const PropertyList stored = read(file);
  const PropertyList values = domains.values(domain);
  if (!(stored == values)) fail(UninstallFailure::changed);
  std::string backup = values.binary();
  if (backup.empty()) throw PropertyList::Error();
  return backup;
}

void clear(PreferenceDomains& domains, const std::string& domain, std::string_view original) {
  const PropertyList backup = PropertyList::parseOrThrow(original);
  if (!backup.isDictionary()) fail(UninstallFailure::unsafe);
  const PropertyList current = domains.values(domain);
  // An already empty domain is accepted, so clearing can be repeated after it has succeeded.
  if (current.count() > 0 && !(current == backup)) fail(UninstallFailure::changed);
  domains.remove(domain, backup.keys());
  if (!domains.synchronize(domain)) fail(UninstallFailure::unavailable);
  // Only keys from the backup were removed, so a key added after the comparison shows up here as a
  // failure instead of being lost.
  if (domains.values(domain).count() > 0) fail(UninstallFailure::unavailable);
}

PropertyList read(const std::filesystem::path& file) {
  // No file on Linux is a cloud placeholder: nothing to switch off before reading.
  const UniqueFd parent = UninstallFiles::openDirectory(UninstallFiles::parentOf(file));
  const std::string name = UninstallFiles::lastComponent(file);
  const auto held = UninstallFiles::openFile(parent.get(), name);
  if (!held) fail(UninstallFailure::unsafe);
  const FileStamp& before = held->stamp;
  if (!before.isRegularFile() || before.isDataless() || before.size < 1 || before.size > kMaximumBytes ||
      before.links != 1 || before.owner != UserID::effective())
    fail(UninstallFailure::unsafe);
  const auto bytes = UninstallFiles::readWhole(*held);
  if (!bytes) fail(UninstallFailure::changed);
  try {
    // Detects a change to the open file during the read; a failing status call counts as a change
    // too.
    if (UninstallFiles::status(held->file.fd()) != before) fail(UninstallFailure::changed);
  } catch (const UninstallError&) {
    fail(UninstallFailure::changed);
  }
  // Detects that the name now leads to another file, which the open descriptor alone would not
  // show.
  if (UninstallFiles::stamp(parent.get(), name) != before) fail(UninstallFailure::changed);
  PropertyList values = PropertyList::parseOrThrow(*bytes);
  if (!values.isDictionary()) fail(UninstallFailure::unsafe);
  return values;
}

}  // namespace vesk::UninstallPreferences
