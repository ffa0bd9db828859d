/*
 * Maps each uninstall failure to one English sentence, which serves both as the string-table key
 * for message() and as the exception's what() text. Editing a sentence here therefore also changes
 * the key that is looked up.
 */
#include "Platform/Uninstall/UninstallFailure.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string_view englishMessage(UninstallFailure failure) {
  switch (failure) {
    case UninstallFailure::missing: return "The item no longer exists. Analyze the application again.";
    case UninstallFailure::unsafe: return "This location cannot be safely removed by Vesk.";
    case UninstallFailure::changed: return "The item changed. Analyze the application again.";
    case UninstallFailure::incomplete: return "The whole item could not be verified.";
    case UninstallFailure::busy: return "Close the application and its helpers before uninstalling.";
    case UninstallFailure::unavailable: return "Process or file ownership could not be verified.";
    case UninstallFailure::expired: return "This uninstall preview expired. Analyze the application again.";
    case UninstallFailure::vendor: return "Use the manufacturer's uninstaller for this application's system components.";
  }
  // Reached only by a value outside the enumerators, which gets the text of `unavailable`.
  return "Process or file ownership could not be verified.";
}

std::string message(UninstallFailure failure) { return localized(englishMessage(failure)); }

// data() ends in a null here because each view covers a whole string literal.
const char* UninstallError::what() const noexcept { return englishMessage(failure_).data(); }

}  // namespace vesk
