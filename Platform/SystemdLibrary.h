#pragma once

namespace vesk::SystemdLibrary {

// The journal's entry point of libsystemd, loaded on first use. vesk-hook starts several times
// a second and must not pay for loading libsystemd (and the compression and crypto libraries it
// pulls in) on runs that do not log to the journal.
struct Functions {
  int (*journalSend)(const char* format, ...);
};

// None when libsystemd.so.0 or one of its entry points is missing.
const Functions* functions();

}  // namespace vesk::SystemdLibrary
