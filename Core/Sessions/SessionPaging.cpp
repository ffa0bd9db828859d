/*
 * Stores a list offset with the time it was chosen, and does the arithmetic that turns an offset
 * into a page. state reads the stored pair, offsetInForce and isActive apply the lifetime to it,
 * and pageStart aligns an offset to a page size such as pageSize gives.
 */
#include "Core/Sessions/SessionPaging.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Platform/Defaults.h"
#include "Platform/Log.h"

namespace vesk::SessionPaging {

std::string offsetKey(Provider provider) { return "sessionsPageOffset." + std::string(rawValue(provider)); }

std::string pagedAtKey(Provider provider) { return "sessionsPagedAt." + std::string(rawValue(provider)); }

std::optional<State> state(const Defaults* suite, Provider provider) {
  if (!suite) return std::nullopt;
  auto pagedAt = suite->dateValue(pagedAtKey(provider));
  if (!pagedAt) return std::nullopt;
  return State{suite->integerValue(offsetKey(provider)).value_or(0), *pagedAt};
}

void setOffset(Defaults* suite, long long offset, Provider provider, Dates::Date now) {
  if (!suite) return;
  try {
    // The offset goes first: if its write throws, the date is not renewed for a choice that was
    // not stored.
    suite->set(offsetKey(provider), std::max(offset, 0LL));
    suite->setDate(pagedAtKey(provider), now);
  } catch (const std::exception& error) {
    Log("widgets").error(std::string("Could not store the sessions page: ") + error.what());
  }
}

namespace {
bool inForce(const State& paging, Dates::Date t) {
  return std::chrono::duration<double>(t - paging.pagedAt).count() < kLifetimeSeconds;
}
}  // namespace

long long offsetInForce(const std::optional<State>& paging, Dates::Date t) {
  if (!paging || !inForce(*paging, t)) return 0;
  return std::max(paging->offset, 0LL);
}

bool isActive(const std::optional<State>& paging, Dates::Date now) {
  return paging && inForce(*paging, now) && paging->offset > 0;
}

int pageStart(long long offset, int pageSize, int count) {
  if (pageSize < 1 || count < 1) return 0;
  // With offset 17, 5 rows a page and 12 sessions, row becomes 11 and the page starts at 10.
  const long long row = std::clamp(offset, 0LL, static_cast<long long>(count) - 1);
  return static_cast<int>(row / pageSize * pageSize);
}

int pageSize(double height, double rowHeight, double spacing, int count) {
  const double h = std::max(height, 0.0);
  // A run of n rows has n - 1 gaps, so one spacing is added to the height. For height 100, rows of
  // 20 and spacing 5, 105 / 25 gives 4: 4 sessions all fit, while 10 get pages of 3.
  const int fitting = static_cast<int>(std::floor((h + spacing) / (rowHeight + spacing)));
  if (fitting >= count) return count;
  return std::clamp(fitting - 1, 1, kMaxPagedRows);
}

}  // namespace vesk::SessionPaging
