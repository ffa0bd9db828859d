#pragma once
#include <string_view>

namespace vesk {

// Why the open-files check gave no answer.
enum class CleanupInventoryFailure {
  cancelled,
  deadline,
  processList,
  processInfo,
  processesChanged,
  descriptorCoverage,
  registeredFiles,  // an io_uring instance whose registered files cannot be listed
  regionRead,
  invalidRegion,
  regionLimit,
  emptyMappings,
  producerLaunch,
  producerRead,
  producerLimit,
  producerExit,
  producerFormat,
};

std::string_view rawValue(CleanupInventoryFailure failure);

}  // namespace vesk
