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
  return resolve(library, "sd_journal_send", loaded.journalSend) ? &loaded : nullptr;
#endif
}

}  // namespace

const Functions* functions() {
  static const Functions* const loaded = load();
  return loaded;
}

}  // namespace vesk::SystemdLibrary
