/*
 * Gives each reason for a missing open-files answer a fixed string, spelled like its enumerator.
 * The views point at string literals and stay valid for the whole run of the program.
 */
#include "Core/Cleanup/CleanupInventoryFailure.h"

namespace vesk {

// There is no default branch, so a compiler can point out an enumerator that has no string yet.
std::string_view rawValue(CleanupInventoryFailure failure) {
  switch (failure) {
    case CleanupInventoryFailure::cancelled: return "cancelled";
    case CleanupInventoryFailure::deadline: return "deadline";
    case CleanupInventoryFailure::processList: return "processList";
    case CleanupInventoryFailure::processInfo: return "processInfo";
    case CleanupInventoryFailure::processesChanged: return "processesChanged";
    case CleanupInventoryFailure::descriptorCoverage: return "descriptorCoverage";
    case CleanupInventoryFailure::registeredFiles: return "registeredFiles";
    case CleanupInventoryFailure::regionRead: return "regionRead";
    case CleanupInventoryFailure::invalidRegion: return "invalidRegion";
    case CleanupInventoryFailure::regionLimit: return "regionLimit";
    case CleanupInventoryFailure::emptyMappings: return "emptyMappings";
    case CleanupInventoryFailure::producerLaunch: return "producerLaunch";
    case CleanupInventoryFailure::producerRead: return "producerRead";
    case CleanupInventoryFailure::producerLimit: return "producerLimit";
    case CleanupInventoryFailure::producerExit: return "producerExit";
    case CleanupInventoryFailure::producerFormat: return "producerFormat";
  }
  // A value outside the enumeration gets the same string as a real processList failure, so the
  // text alone does not tell the two apart.
  return "processList";
}

}  // namespace vesk
