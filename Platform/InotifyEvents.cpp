/*
 * Empties an inotify queue into a callback, one buffer of events at a time.
 */
#include "Platform/InotifyEvents.h"

#include <unistd.h>

#include <array>

namespace vesk::InotifyEvents {

void drain(int inotify, const std::function<void(const inotify_event&)>& each) {
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t length = ::read(inotify, buffer.data(), buffer.size());
    if (length <= 0) return;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      // Events vary in size: len counts the name that follows the header, including its padding.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      each(*event);
    }
  }
}

}  // namespace vesk::InotifyEvents
