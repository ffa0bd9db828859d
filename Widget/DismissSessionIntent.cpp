/*
 * Sends a remove transition to the session store once both parameters are set.
 */
#include "Widget/DismissSessionIntent.h"

#include "Core/Sessions/SessionStore.h"

namespace vesk {

void DismissSessionIntent::perform() const {
  if (!provider || !sessionID) return;
  SessionStore::apply(SessionTransition::remove(), vesk::provider(*provider), *sessionID);
}

}  // namespace vesk
