#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Cleanup/CleanupContext.h"
#include "Core/Cleanup/CleanupResult.h"
#include "Core/Cleanup/CleanupScan.h"
#include "Core/Text/DateTimeFormat.h"

namespace vesk {

// The "Cleanup" section: the introduction before any analysis, the preview of one analysis
// (every candidate with its checkbox, the protected ones with their reason, the notes, the
// files of an interrupted cleanup, the locations not fully inspected) and the result of a move.
namespace CleanupReview {

std::vector<CleanupBlock> introduction(const CleanupContext& context);
std::vector<CleanupBlock> preview(const CleanupScan& scan, const CleanupContext& context);
// `days` writes the last activity's day.
CleanupBlock candidateRow(const CleanupCandidate& candidate, const CleanupContext& context, const DateTimeFormat& days);
std::vector<CleanupBlock> results(const CleanupResult& result, const CleanupContext& context);
CleanupBlock resultCount(const std::string& title, std::int64_t count, const std::string& locale);

// The estimated sizes of the candidates that may be moved, saturating.
std::uint64_t movableBytes(const CleanupScan& scan);
// "+" and the bytes when free space grew or stayed, U+2212 and the bytes when it shrank.
std::string freeSpaceChange(std::uint64_t before, std::uint64_t after, const std::string& locale);
// The symbol of a category's introduction.
std::string categorySymbol(CleanupCategory category);

}  // namespace CleanupReview

}  // namespace vesk
