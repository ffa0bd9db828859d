#pragma once
#include <sys/inotify.h>

#include <functional>

namespace vesk::InotifyEvents {

// Reads every event waiting on a non-blocking inotify descriptor and hands each to `each`.
void drain(int inotify, const std::function<void(const inotify_event&)>& each);

}  // namespace vesk::InotifyEvents
