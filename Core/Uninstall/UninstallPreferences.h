#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/PropertyList.h"
#include "Platform/Uninstall/PreferenceDomains.h"

// Backing up and clearing an application's preference domain: the previewed file must hold
// exactly the domain's current values, those values are handed back as a binary property list,
// and exactly the backed-up keys are removed. Linux has no preference service, so the live
// domains never synchronize and `prepare` fails with unavailable.
namespace vesk::UninstallPreferences {

// The backup of `domain` (a binary property list) after proving that `file`, the domain's file
// in `home`'s Library/Preferences, holds exactly its values. Throws UninstallError (unsafe,
// unavailable, changed) or the errors of reading and serializing.
std::string prepare(PreferenceDomains& domains, const std::filesystem::path& home, const std::string& domain,
                    const std::filesystem::path& file);
// Removes the keys of `original` (what prepare returned) from the domain; changed when it holds
// other values, unavailable when values remain.
void clear(PreferenceDomains& domains, const std::string& domain, std::string_view original);
// The top-level dictionary of a preference file: this user's single-link regular file of 1 byte
// to 4 MiB, unchanged while it was read.
PropertyList read(const std::filesystem::path& file);

}  // namespace vesk::UninstallPreferences
