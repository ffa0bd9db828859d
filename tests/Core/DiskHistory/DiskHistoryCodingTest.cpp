/*
 * Checks that a disk history survives being written as JSON and read back, and that damaged text
 * is refused. The tests send states through encode and texts through decode, comparing doubles and
 * 64-bit counts exactly, since a loss of precision would alter stored history unnoticed. Refusals
 * come in two kinds: UnsupportedSchema for a version other than 1, and DecodeError for text that
 * is no valid archive. Encoding can fail too, with EncodeError for dates JSON cannot hold.
 */
#include "Core/DiskHistory/DiskHistoryCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vesk {
namespace {

using Status = DiskHistoryMeasurementStatus;

// Values chosen to break a careless writer: a total of 2^64-1, the largest signed entry count, a
// negative and a tiny date, a fraction with many digits, and an identifier with quotes and a
// two-byte UTF-8 letter.
DiskHistoryState sampleArchive() {
  DiskHistoryState state;
  state.volumeSamples = {{794'016'000.123456789, "6920d05002a496d0", 18'446'744'073'709'551'615ULL, 0},
                         {0.1, "caf\xC3\xA9 \"quoted\"", 1, 1}};
  state.folderSamples = {{-1.5e-7, "VOL", "logs", "unavailable", 0, Status::missing, 0},
                         {794'016'000, "VOL", "downloads", "1234", 9'223'372'036'854'775'807ULL, Status::partial,
                          std::numeric_limits<std::int64_t>::max()}};
  state.lastAlertDate = 1e-300;
  return state;
}

TEST(DiskHistoryCoding, WritesOneCompactObjectThatReadsBackExactly) {
  const DiskHistoryState state = sampleArchive();
  const std::string text = DiskHistoryCoding::encode(state);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // No string in the sample holds a colon followed by a space, so a match here could only come
  // from spacing between a key and its value.
  EXPECT_EQ(text.find(": "), std::string::npos);
  // rfind with position 0 can match only at the start, which makes this a test of the prefix and
  // so of the order in which the first keys are written.
  EXPECT_EQ(text.rfind("{\"schemaVersion\":1,\"volumeSamples\":[{\"date\":", 0), 0u) << text;
  const DiskHistoryState decoded = DiskHistoryCoding::decode(text);
  EXPECT_EQ(decoded, state);
  // The same doubles, bit for bit, and the whole 64-bit range of the counts.
  EXPECT_EQ(decoded.volumeSamples[0].date, 794'016'000.123456789);
  EXPECT_EQ(decoded.folderSamples[0].date, -1.5e-7);
  EXPECT_EQ(decoded.lastAlertDate, 1e-300);
  EXPECT_EQ(decoded.volumeSamples[0].totalBytes, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(decoded.folderSamples[1].status, Status::partial);

  DiskHistoryState noAlert;
  // Without an alert the key is left out and not written as null, while empty lists are still
  // written, because decode demands both of them.
  EXPECT_EQ(DiskHistoryCoding::encode(noAlert), R"({"schemaVersion":1,"volumeSamples":[],"folderSamples":[]})");
}

TEST(DiskHistoryCoding, ReadsKeysInAnyOrderAndIgnoresUnknownOnes) {
  const auto state = DiskHistoryCoding::decode(
      R"({"extra":{"nested":[1,2]},"lastAlertDate":null,"folderSamples":[],)"
      R"("volumeSamples":[{"availableBytes":5,"totalBytes":1e1,"volumeID":"\u0041B","date":12,"more":true}],)"
      R"("schemaVersion":1.0})");
  ASSERT_EQ(state.volumeSamples.size(), 1u);
  EXPECT_EQ(state.volumeSamples[0].volumeID, "AB");
  EXPECT_EQ(state.volumeSamples[0].totalBytes, 10u);
  EXPECT_EQ(state.volumeSamples[0].date, 12.0);
  EXPECT_FALSE(state.lastAlertDate);
}

TEST(DiskHistoryCoding, RejectsDocumentsThatAreNotArchives) {
  // 100,000 open brackets must end in an ordinary DecodeError; a parser that recursed without a
  // limit could run out of stack and take the test program down.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string volume = R"({"date":1,"volumeID":"V","totalBytes":%T,"availableBytes":0})";
  // The total goes in as raw JSON, so a case can pass a number, a quoted text or true. For
  // example, withTotal("-1") gives "totalBytes":-1.
  auto withTotal = [&](const std::string& total) {
    std::string sample = volume;
    sample.replace(sample.find("%T"), 2, total);
    return R"({"schemaVersion":1,"folderSamples":[],"volumeSamples":[)" + sample + "]}";
  };
  // The status is put between quotes here, while the entries go in as raw JSON.
  auto withFolder = [](const std::string& status, const std::string& entries) {
    return R"({"schemaVersion":1,"volumeSamples":[],"folderSamples":[{"date":1,"volumeID":"V","locationID":"L",)"
           R"("rootID":"1","allocatedBytes":0,"status":")" + status + R"(","scannedEntries":)" + entries + "}]}";
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "disk history"},
      {"an array", "[]"},
      {"nested too deeply", deep},
      {"no schema version", R"({"volumeSamples":[],"folderSamples":[]})"},
      {"schema version as text", R"({"schemaVersion":"1","volumeSamples":[],"folderSamples":[]})"},
      {"schema version fractional", R"({"schemaVersion":1.5,"volumeSamples":[],"folderSamples":[]})"},
      {"no folder samples", R"({"schemaVersion":1,"volumeSamples":[]})"},
      {"folder samples null", R"({"schemaVersion":1,"volumeSamples":[],"folderSamples":null})"},
      {"a sample that is not an object", R"({"schemaVersion":1,"volumeSamples":[3],"folderSamples":[]})"},
      {"a date as text", R"({"schemaVersion":1,"volumeSamples":[],"folderSamples":[],"lastAlertDate":"2026-03-01"})"},
      {"a count beyond 64 bits", withTotal("18446744073709551616")},
      {"a negative count", withTotal("-1")},
      {"a fractional count", withTotal("1.5")},
      {"a count as text", withTotal("\"5\"")},
      {"a count that is true", withTotal("true")},
      {"an unknown status", withFolder("done", "0")},
      {"a status in capitals", withFolder("Complete", "0")},
      {"entries beyond the signed range", withFolder("complete", "9223372036854775808")},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(DiskHistoryCoding::decode(c.text), DiskHistoryCoding::DecodeError) << c.name;
    // Decoded a second time to see which error it is: EXPECT_THROW also accepts types derived from
    // DecodeError. For the same reason the schema error has to be caught first.
    try {
      DiskHistoryCoding::decode(c.text);
    } catch (const DiskHistoryCoding::UnsupportedSchema&) {
      ADD_FAILURE() << c.name << " is not a schema question";
    } catch (const DiskHistoryCoding::DecodeError&) {
    }
  }
  // The counterparts of the refused limits: 2^64-1 is read where 2^64 was not. They also show that
  // both templates are valid archives, so the refusals above came from the value put in.
  EXPECT_EQ(DiskHistoryCoding::decode(withTotal("18446744073709551615")).volumeSamples[0].totalBytes,
            std::numeric_limits<std::uint64_t>::max());
  // The entry count is signed and -1 is read as it stands; only a value past 2^63-1 is refused.
  EXPECT_EQ(DiskHistoryCoding::decode(withFolder("complete", "-1")).folderSamples[0].scannedEntries, -1);
}

// The version is judged before the other fields, wherever its key stands. The second text has a
// string for a list ahead of the version and the third has no lists at all, yet both must report
// the schema and not the damage.
TEST(DiskHistoryCoding, AnotherSchemaIsRefusedBeforeAnythingElse) {
  for (const char* text : {R"({"schemaVersion":2,"volumeSamples":[],"folderSamples":[]})",
                           R"({"folderSamples":"nonsense","schemaVersion":2})", R"({"schemaVersion":0})"}) {
    try {
      DiskHistoryCoding::decode(text);
      // Reached only when decode returns normally. An exception of another type passes the handler
      // below, and GoogleTest reports it as a failure.
      ADD_FAILURE() << text;
    } catch (const DiskHistoryCoding::UnsupportedSchema& error) {
      EXPECT_STREQ(error.what(), "Unsupported disk history schema");
    }
  }
}

// JSON has no spelling for infinity or NaN, so writing one would leave an archive that cannot be
// read back.
TEST(DiskHistoryCoding, RefusesToWriteADateThatIsNotFinite) {
  DiskHistoryState state;
  state.lastAlertDate = std::numeric_limits<double>::infinity();
  EXPECT_THROW(DiskHistoryCoding::encode(state), DiskHistoryCoding::EncodeError);
  // Cleared so that the second refusal can only come from the date inside the sample.
  state.lastAlertDate.reset();
  state.volumeSamples = {{std::numeric_limits<double>::quiet_NaN(), "V", 2, 1}};
  EXPECT_THROW(DiskHistoryCoding::encode(state), DiskHistoryCoding::EncodeError);
}

}  // namespace
}  // namespace vesk
