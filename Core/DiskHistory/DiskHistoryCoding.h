#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "Core/DiskHistory/DiskHistoryState.h"

// The archive's JSON document, "disk-history.json": one compact object with "schemaVersion",
// "volumeSamples", "folderSamples" and, when present, "lastAlertDate". Dates are JSON numbers of
// seconds since 2001 that read back to the same double; byte counts and entry counts are
// whole numbers within their field's range. Unknown keys are ignored.
namespace vesk::DiskHistoryCoding {

// The document is not JSON, not an object, lacks a required key, holds a value of the wrong
// kind or out of its field's range, or a status that is none of the four.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// "schemaVersion" is a whole number other than 1; checked before anything else is decoded.
struct UnsupportedSchema : DecodeError {
  UnsupportedSchema() : DecodeError("Unsupported disk history schema") {}
};
// A date to be written is not finite.
struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The archive as decoded, not yet normalized.
DiskHistoryState decode(std::string_view text);
std::string encode(const DiskHistoryState& state);

}  // namespace vesk::DiskHistoryCoding
