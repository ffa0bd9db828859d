/*
 * Handles one hook event from payload to notification. The input is read and decoded, and the
 * session id is checked before it is used to load a record. SessionTracker then derives a
 * transition from the event and the stored record, and SessionStore applies it. A rejected
 * payload, an ignored transition or a failed write ends the run before anything is announced.
 */
#include "Hook/HookMode.h"

#include "Core/Sessions/SessionStore.h"
#include "Core/Sessions/SessionTitle.h"
#include "Core/Sessions/SessionTracker.h"
#include "Hook/StandardInput.h"
#include "Platform/Log.h"

namespace vesk::HookMode {

void run(Provider provider, const HookTool::Context& context) {
  const Log log("hook");
  const std::string agent(rawValue(provider));
  const StandardInput input = StandardInput::read(context.input, HookTool::kMaxInputBytes);
  auto event = input.oversized ? std::nullopt : HookEvent::decode(input.bytes);
  if (!event) {
    log.error("Unreadable " + agent + " hook payload");
    return;
  }
  if (!SessionStore::isValidSessionID(event->sessionID)) {
    log.error("Rejected session id from " + agent);
    return;
  }
  log.info(agent + " " + event->name);

  const auto existing = SessionStore::load(provider, event->sessionID);
  auto transition = SessionTracker::transition(*event, provider, existing, context.now());
  if (transition.kind == SessionTransition::Kind::ignore) return;
  // PostToolUse events skip the title lookup. When a lookup finds nothing, the title the
  // transition already carries stays.
  if (transition.kind == SessionTransition::Kind::upsert && event->name != "PostToolUse") {
    if (auto title = SessionTitle::lookup(provider, event->sessionID, event->transcriptPath, context.home)) {
      transition.session->title = std::move(title);
    }
  }
  try {
    SessionStore::apply(transition, provider, event->sessionID);
  } catch (const std::exception& error) {
    log.error(std::string("Session write failed: ") + error.what());
    return;
  }
  // Posted after the write, so a listener that reloads on it finds the new record.
  if (context.post) context.post(SessionStore::kChangedNotification);
}

}  // namespace vesk::HookMode
