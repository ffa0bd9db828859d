/*
 * Passes the offset and the converted provider to SessionPaging, but only when both are set.
 */
#include "Widget/ShowSessionsPageIntent.h"

#include "Core/Sessions/SessionPaging.h"

namespace vesk {

void ShowSessionsPageIntent::perform(Defaults* suite, Dates::Date now) const {
  if (!provider || !offset) return;
  SessionPaging::setOffset(suite, *offset, vesk::provider(*provider), now);
}

}  // namespace vesk
