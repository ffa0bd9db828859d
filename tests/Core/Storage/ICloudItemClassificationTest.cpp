/*
 * Checks how cloud metadata, allocated bytes and file flags together sort a file into confirmed
 * local, cloud only or unknown. Most rows start from one settled record and vary a single input.
 * Whatever the inputs do not prove ends as unknown, including optional fields without a value.
 */
#include "Core/Storage/ICloudItemClassification.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using C = ICloudItemClassification;
using D = ICloudItemMetadata::DownloadingStatus;

ICloudItemMetadata settled(D status) { return {true, true, false, status, false, false, false}; }

TEST(ICloudItemClassification, OnlyAnUploadedCurrentCopyWithBlocksIsConfirmedLocal) {
  // Applies one change to a settled, current record and wraps it in the optional that classify
  // takes. It is generic because each lambda passed in has its own type.
  auto with = [](auto change) {
    ICloudItemMetadata metadata = settled(D::current);
    change(metadata);
    return std::optional<ICloudItemMetadata>(metadata);
  };
  // A status of not downloaded decides even when 4096 bytes are still allocated. Current alone is
  // not enough: with 0 bytes or the dataless flag the row is unknown.
  struct Case {
    const char* name;
    std::optional<ICloudItemMetadata> metadata;
    uint64_t bytes;
    uint32_t flags;
    C expected;
  } cases[] = {
      {"downloaded, uploaded, current", settled(D::current), 4096, 0, C::confirmedLocal},
      {"never downloaded", settled(D::notDownloaded), 0, 0, C::cloudOnly},
      {"placeholder that still has blocks", settled(D::notDownloaded), 4096, 0, C::cloudOnly},
      {"downloaded but an older version", settled(D::downloaded), 4096, 0, C::unknown},
      {"current without blocks", settled(D::current), 0, 0, C::unknown},
      {"current but dataless", settled(D::current), 4096, ICloudItems::kDatalessFlag, C::unknown},
      {"no metadata", std::nullopt, 4096, 0, C::unknown},
      {"not in the cloud", with([](auto& m) { m.isUbiquitous = false; }), 4096, 0, C::unknown},
      {"ubiquity unknown", with([](auto& m) { m.isUbiquitous.reset(); }), 4096, 0, C::unknown},
      {"still uploading", with([](auto& m) { m.isUploading = true; }), 4096, 0, C::unknown},
      {"upload state unknown", with([](auto& m) { m.isUploading.reset(); }), 4096, 0, C::unknown},
      {"not uploaded", with([](auto& m) { m.isUploaded = false; }), 4096, 0, C::unknown},
      {"download status unknown", with([](auto& m) { m.downloadingStatus.reset(); }), 4096, 0, C::unknown},
      {"conflicts are the eviction's check", with([](auto& m) { m.hasUnresolvedConflicts = true; }), 4096, 0,
       C::confirmedLocal},
  };
  for (const auto& c : cases) EXPECT_EQ(ICloudItems::classify(c.metadata, c.bytes, c.flags), c.expected) << c.name;
}

}  // namespace
}  // namespace vesk
