#pragma once
#include <systemd/sd-bus.h>

#include <cstdint>

namespace vesk::SystemdLibrary {

// The few libsystemd entry points the platform layer calls, loaded on first use. vesk-hook starts
// several times a second and must not pay for loading libsystemd (and the compression and crypto
// libraries it pulls in) on runs that neither log to the journal nor post a signal.
struct Functions {
  int (*journalSend)(const char* format, ...);
  int (*busOpenUser)(sd_bus** bus);
  int (*busEmitSignal)(sd_bus* bus, const char* path, const char* interface, const char* member,
                       const char* types, ...);
  int (*busProcess)(sd_bus* bus, sd_bus_message** message);
  int (*busGetQueuedWrites)(sd_bus* bus, uint64_t* count);
  int (*busWait)(sd_bus* bus, uint64_t timeoutMicroseconds);
  sd_bus* (*busCloseUnref)(sd_bus* bus);
};

// None when libsystemd.so.0 or one of its entry points is missing.
const Functions* functions();

}  // namespace vesk::SystemdLibrary
