#pragma once
#include <optional>
#include <string>

#include "Core/Usage/Provider.h"
#include "Platform/Dates.h"

namespace vesk {
class Defaults;

// The page of a provider's session list that the user last chose in a sessions widget. The
// choice lives in the shared defaults (written only by the widget host) and lapses by itself.
namespace SessionPaging {

// How long a choice stays in force.
inline constexpr double kLifetimeSeconds = 300;

struct State {
  long long offset = 0;  // a row index, not a page number
  Dates::Date pagedAt;
  bool operator==(const State&) const = default;
};

std::string offsetKey(Provider provider);   // "sessionsPageOffset.<raw name>"
std::string pagedAtKey(Provider provider);  // "sessionsPagedAt.<raw name>"

// The stored choice; none without a suite or when the date is missing or not a date. A missing
// offset reads as 0.
std::optional<State> state(const Defaults* suite, Provider provider);
// Stores `offset` (raised to 0) and then `now`. Does nothing without a suite; a failed write
// is logged and dropped.
void setOffset(Defaults* suite, long long offset, Provider provider, Dates::Date now);

// The offset in force at `t`: the stored one (raised to 0) while the choice is younger than
// its lifetime, else 0.
long long offsetInForce(const std::optional<State>& paging, Dates::Date t);
// Whether a choice with an offset above 0 is still in force at `now`.
bool isActive(const std::optional<State>& paging, Dates::Date now);

// The first row of the page that holds row `offset` (clamped into the list).
int pageStart(long long offset, int pageSize, int count);

// How many rows a page holds for `count` sessions in `height` points: all of them when they fit
// (no page controls), else the rows that fit less one for the controls, within 1…30.
int pageSize(double height, double rowHeight, double spacing, int count);
inline constexpr int kMaxPagedRows = 30;

}  // namespace SessionPaging
}  // namespace vesk
