/*
 * Removes one provider's done records through the session store, or nothing without a provider.
 */
#include "Widget/ClearFinishedSessionsIntent.h"

#include "Core/Sessions/SessionStore.h"

namespace vesk {

void ClearFinishedSessionsIntent::perform() const {
  if (provider) SessionStore::removeDone(vesk::provider(*provider));
}

}  // namespace vesk
