/*
 * Turns the disk history into compact JSON text and back. decode() settles the schema version
 * first, then reads the two sample lists and the optional alert date through small helpers that
 * throw on a bad value, so a caller gets a whole state or none. encode() writes the same keys that
 * decode() asks for, so a key renamed on one side must be renamed on the other. Neither weighs
 * values against each other or against the clock; DiskHistoryState::normalize does that.
 */
#include "Core/DiskHistory/DiskHistoryCoding.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "Platform/JsonParse.h"

namespace vesk::DiskHistoryCoding {
namespace {

using Json = nlohmann::json;

// Being noreturn lets the helpers end in a call to it without returning a value.
[[noreturn]] void reject(std::string_view key, std::string_view why) {
  throw DecodeError(std::string(key) + ": " + std::string(why));
}

// An explicit null counts as missing. The result refers into `object`, which must outlive it.
const Json& required(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) reject(key, "missing");
  return *found;
}

// A whole number within [lowest, highest], from a JSON integer or a number with an integral value.
template <class Integer>
Integer wholeNumber(const Json& value, std::string_view key) {
  // This test comes first because the library's is_number_integer() is also true for unsigned
  // values; read as signed, a count above 2^63 − 1 would come out wrong.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // For a signed field this refuses 2^63 and above; for a 64-bit unsigned field it cannot fail.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) reject(key, "out of range");
    return static_cast<Integer>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // The minimum is 0 only for unsigned fields, so −1 is refused as a byte count but passes here
    // as an entry count, which DiskHistoryState::valid later drops.
    if (number < 0 && std::numeric_limits<Integer>::min() == 0) reject(key, "out of range");
    return static_cast<Integer>(number);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Both bounds are powers of two, exact as doubles: [lowest, highest + 1).
    const double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    // The end is exclusive because the largest integer has no exact double: 2^63 − 1 would round
    // up to 2^63, and a test against it would let 2^63 through to an undefined conversion. Signed
    // fields get 2^63, unsigned ones 2^64.
    const double beyond = std::numeric_limits<Integer>::min() == 0 ? 18'446'744'073'709'551'616.0 : -lowest;
    // 4096.0 passes as 4096, while 0.5 fails the floor test.
    if (!std::isfinite(number) || std::floor(number) != number || number < lowest || number >= beyond)
      reject(key, "not a whole number in range");
    return static_cast<Integer>(number);
  }
  reject(key, "not a number");
}

// Integers are accepted too and become doubles. How far the date lies from now is not judged here.
double date(const Json& value, std::string_view key) {
  if (!value.is_number()) reject(key, "not a number");
  return value.get<double>();
}

const std::string& text(const Json& value, std::string_view key) {
  if (!value.is_string()) reject(key, "not a string");
  return value.get_ref<const std::string&>();
}

const Json& objectValue(const Json& value, std::string_view what) {
  if (!value.is_object()) reject(what, "not an object");
  return value;
}

DiskHistoryVolumeSample volumeSample(const Json& value) {
  const Json& object = objectValue(value, "volume sample");
  // The values are given by position, so their order must follow the sample's members. Braces
  // evaluate left to right, so the first bad key is the one reported.
  return {date(required(object, "date"), "date"), text(required(object, "volumeID"), "volumeID"),
          wholeNumber<std::uint64_t>(required(object, "totalBytes"), "totalBytes"),
          wholeNumber<std::uint64_t>(required(object, "availableBytes"), "availableBytes")};
}

DiskHistoryFolderSample folderSample(const Json& value) {
  const Json& object = objectValue(value, "folder sample");
  DiskHistoryFolderSample sample;
  sample.date = date(required(object, "date"), "date");
  sample.volumeID = text(required(object, "volumeID"), "volumeID");
  sample.locationID = text(required(object, "locationID"), "locationID");
  sample.rootID = text(required(object, "rootID"), "rootID");
  sample.allocatedBytes = wholeNumber<std::uint64_t>(required(object, "allocatedBytes"), "allocatedBytes");
  // The match is exact, and an unknown word fails the whole document instead of becoming
  // "unavailable".
  const auto status = diskHistoryMeasurementStatus(text(required(object, "status"), "status"));
  if (!status) reject("status", "unknown");
  sample.status = *status;
  sample.scannedEntries = wholeNumber<std::int64_t>(required(object, "scannedEntries"), "scannedEntries");
  return sample;
}

// The key must be present even for an empty list. One bad element throws out of the loop and fails
// the document; none is skipped.
template <class Sample>
std::vector<Sample> list(const Json& object, std::string_view key, Sample (*decodeOne)(const Json&)) {
  const Json& value = required(object, key);
  if (!value.is_array()) reject(key, "not an array");
  std::vector<Sample> samples;
  samples.reserve(value.size());
  for (const Json& element : value) samples.push_back(decodeOne(element));
  return samples;
}

// The JSON library writes a non-finite number as null, which required() would refuse at the next
// read, so the save fails here instead.
double finiteDate(double value) {
  if (!std::isfinite(value)) throw EncodeError("a date to be written is not finite");
  return value;
}

}  // namespace

DiskHistoryState decode(std::string_view document) {
  // `object` and the references taken from it point into this value, so it has to live until the
  // state is filled.
  const std::optional<Json> parsed = JsonParse::parse(document);
  if (!parsed) throw DecodeError("not JSON");
  const Json& object = objectValue(*parsed, "document");
  DiskHistoryState state;
  state.schemaVersion = wholeNumber<std::int64_t>(required(object, "schemaVersion"), "schemaVersion");
  // With the version tested before the lists, a document of version 2 with other list shapes is
  // reported as unsupported, not as damaged.
  if (state.schemaVersion != DiskHistoryState::kSchemaVersion) throw UnsupportedSchema();
  state.volumeSamples = list(object, "volumeSamples", volumeSample);
  state.folderSamples = list(object, "folderSamples", folderSample);
  // Looked up without required(), since an absent or null date means that no alert was recorded.
  const auto alert = object.find("lastAlertDate");
  if (alert != object.end() && !alert->is_null()) state.lastAlertDate = date(*alert, "lastAlertDate");
  return state;
}

std::string encode(const DiskHistoryState& state) {
  // Keys in declaration order; their order carries no meaning.
  using Ordered = nlohmann::ordered_json;
  // Made an array explicitly so that an empty list is written as [], not null, which decode()
  // would refuse.
  Ordered volumes = Ordered::array();
  for (const auto& sample : state.volumeSamples) {
    volumes.push_back(Ordered{{"date", finiteDate(sample.date)},
                              {"volumeID", sample.volumeID},
                              {"totalBytes", sample.totalBytes},
                              {"availableBytes", sample.availableBytes}});
  }
  Ordered folders = Ordered::array();
  for (const auto& sample : state.folderSamples) {
    folders.push_back(Ordered{{"date", finiteDate(sample.date)},
                              {"volumeID", sample.volumeID},
                              {"locationID", sample.locationID},
                              {"rootID", sample.rootID},
                              {"allocatedBytes", sample.allocatedBytes},
                              {"status", std::string(rawName(sample.status))},
                              {"scannedEntries", sample.scannedEntries}});
  }
  Ordered document = Ordered::object();
  document["schemaVersion"] = state.schemaVersion;
  document["volumeSamples"] = std::move(volumes);
  document["folderSamples"] = std::move(folders);
  // With no alert the key is left out altogether.
  if (state.lastAlertDate) document["lastAlertDate"] = finiteDate(*state.lastAlertDate);
  // Identifiers are read from JSON or made here, so they are UTF-8; should one not be, it is
  // repaired rather than making every save fail.
  return document.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

}  // namespace vesk::DiskHistoryCoding
