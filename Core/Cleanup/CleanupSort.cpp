/*
 * Orders list entries by value, name and id. Names become collation keys and ids NFC strings once
 * per entry, before sorting, so the comparator only compares ready values and bytes.
 * compareNames() uses the same collator and keys, which keeps its answer in line with order().
 */
#include "Core/Cleanup/CleanupSort.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "Core/Text/IcuFormat.h"

namespace vesk::CleanupSort {
namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Secondary strength tells accents apart but not letter case; numeric collation reads "10"
// as ten. Null when ICU has no collator, and names then compare by their code points.
std::unique_ptr<icu::Collator> nameCollator(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(IcuFormat::locale(locale), status));
  if (U_FAILURE(status) || !collator) return nullptr;
  collator->setStrength(icu::Collator::SECONDARY);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

// A byte string whose plain comparison is the collator's comparison of `text`.
std::string sortKey(const icu::Collator* collator, std::string_view text) {
  // Without a collator the raw UTF-8 is the key, and its byte order is code-point order.
  if (!collator) return std::string(text);
  const icu::UnicodeString source = unicode(text);
  std::string key(64, '\0');
  for (;;) {
    // getSortKey returns the full length needed even when the buffer is too small. A key of 90
    // bytes fails the first round with 64, the buffer grows to 90, and the second round fits.
    const int32_t needed =
        collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (needed <= static_cast<int32_t>(key.size())) {
      // A result of zero means ICU made no key; the empty string then sorts first.
      key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);  // without the closing zero
      return key;
    }
    key.resize(static_cast<std::size_t>(needed));
  }
}

// The NFC form in UTF-8, whose byte order is code-point order.
std::string composed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // If normalizing fails, the id is compared as given, so the sort still has a tie-break.
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString normalized = nfc->normalize(unicode(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return IcuFormat::utf8(normalized);
}

}  // namespace

std::vector<std::size_t> order(const std::vector<Entry>& entries, CleanupSortDirection direction,
                               std::string_view locale) {
  const auto collator = nameCollator(locale);
  std::vector<std::string> names, ids;
  names.reserve(entries.size());
  ids.reserve(entries.size());
  for (const Entry& entry : entries) {
    names.push_back(sortKey(collator.get(), entry.name));
    ids.push_back(composed(entry.id));
  }
  const bool ascending = direction == CleanupSortDirection::ascending;
  // Positions are sorted instead of entries, so the keys stay matched by index.
  std::vector<std::size_t> positions(entries.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t l, std::size_t r) {
    const auto& a = entries[l].value;
    const auto& b = entries[r].value;
    // Reached only with two differing values; equal ones fall through to the names.
    if (a && b && *a != *b) return ascending ? *a < *b : *b < *a;
    // Direction is ignored here, so entries without a value come last either way: 5, none, 9
    // descending gives 9, 5, none.
    if (a.has_value() != b.has_value()) return a.has_value();
    if (const int byName = names[l].compare(names[r]); byName != 0) return ascending ? byName < 0 : byName > 0;
    return ids[l] < ids[r];
  });
  return positions;
}

int compareNames(std::string_view a, std::string_view b, std::string_view locale) {
  const auto collator = nameCollator(locale);
  const int result = sortKey(collator.get(), a).compare(sortKey(collator.get(), b));
  // Reduces the result to -1, 0 or 1, as compare() promises only a sign.
  return (result > 0) - (result < 0);
}

}  // namespace vesk::CleanupSort
