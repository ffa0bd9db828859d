#pragma once
#include <sys/types.h>

namespace vesk::ChildReaper {

// Reaps a child the app started and does not wait for (an application, a terminal window) once
// it ends, however long it runs: its process descriptor wakes the event loop, so no thread
// waits for it. Main thread; children still running when the app ends are left running.
void reapWhenDone(pid_t pid);

}  // namespace vesk::ChildReaper
