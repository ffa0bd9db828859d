/*
 * Reads and sets the calling thread's I/O priority through raw system calls, and lets a scope
 * object lower it and put back the value it found.
 */
#include "Platform/Storage/IoPriority.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vesk {
namespace {

// From linux/ioprio.h, which glibc does not wrap.
constexpr int kWhoProcess = 1;
constexpr int kClassShift = 13;
constexpr int kClassIdle = 3;

}  // namespace

std::optional<int> IoPriority::current() {
  long value = ::syscall(SYS_ioprio_get, kWhoProcess, 0);
  if (value < 0) return std::nullopt;
  return static_cast<int>(value);
}

bool IoPriority::set(int value) { return ::syscall(SYS_ioprio_set, kWhoProcess, 0, value) == 0; }

// The class sits above 13 data bits: 3 << 13 is 24576.
int IoPriority::idleClass() { return kClassIdle << kClassShift; }

IoPriority::IdleScope::IdleScope() : saved_(current()) { ok_ = saved_ && set(idleClass()); }

IoPriority::IdleScope::~IdleScope() {
  if (saved_) set(*saved_);
}

}  // namespace vesk
