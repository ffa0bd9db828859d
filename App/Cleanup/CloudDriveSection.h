#pragma once
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Cleanup/CleanupContext.h"
#include "Core/Storage/ICloudLocalCandidate.h"
#include "Core/Text/DateTimeFormat.h"

namespace vesk {

// The cloud-drive section: what the last analysis found of local copies of cloud-drive files,
// the list of confirmed copies and the removal of one local download after a confirmation.
// Nothing is moved to the Trash here. On Linux the drive's folder reads as missing.
namespace CloudDriveSection {

std::vector<CleanupBlock> blocks(const CleanupContext& context);
// `times` writes the modification time.
CleanupBlock fileRow(const ICloudLocalCandidate& candidate, const CleanupContext& context, const DateTimeFormat& times);

}  // namespace CloudDriveSection

}  // namespace vesk
