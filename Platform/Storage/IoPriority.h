#pragma once
#include <optional>

namespace vesk {

// The I/O priority of the calling thread (ioprio_get/ioprio_set with IOPRIO_WHO_PROCESS and
// id 0, which the kernel reads as "this thread"). A measurement lowers its thread to the idle
// class for each piece of work and puts the old value back afterwards.
namespace IoPriority {

// The thread's current value; none when the kernel refuses.
std::optional<int> current();
// Sets the value; false when the kernel refuses.
bool set(int value);
// The idle class (IOPRIO_CLASS_IDLE): the thread gets the disk only when nobody else wants it.
int idleClass();

// Lowers the calling thread to the idle class for the life of the object and then restores
// the value it found. `ok()` is false when the value could not be read or set.
class IdleScope {
 public:
  IdleScope();
  ~IdleScope();
  IdleScope(const IdleScope&) = delete;
  IdleScope& operator=(const IdleScope&) = delete;
  bool ok() const { return ok_; }

 private:
  std::optional<int> saved_;
  bool ok_ = false;
};

}  // namespace IoPriority

}  // namespace vesk
