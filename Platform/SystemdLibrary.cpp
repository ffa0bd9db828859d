#include "Platform/SystemdLibrary.h"

#include "Platform/SharedLibrary.h"

namespace vesk::SystemdLibrary {
namespace {

using SharedLibrary::resolve;

const Functions* load() {
#ifdef VESK_STATIC_PROGRAM
  // A static program would bring a second C library along with it: it goes without.
  return nullptr;
#else
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static Functions loaded{};
  const bool complete = resolve(library, "sd_journal_send", loaded.journalSend) &&
                        resolve(library, "sd_bus_open_user", loaded.busOpenUser) &&
                        resolve(library, "sd_bus_emit_signal", loaded.busEmitSignal) &&
                        resolve(library, "sd_bus_process", loaded.busProcess) &&
                        resolve(library, "sd_bus_get_n_queued_write", loaded.busGetQueuedWrites) &&
                        resolve(library, "sd_bus_wait", loaded.busWait) &&
                        resolve(library, "sd_bus_close_unref", loaded.busCloseUnref);
  return complete ? &loaded : nullptr;
#endif
}

}  // namespace

const Functions* functions() {
  static const Functions* const loaded = load();
  return loaded;
}

}  // namespace vesk::SystemdLibrary
