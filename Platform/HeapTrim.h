#pragma once

namespace vesk::HeapTrim {

// Hands the whole pages that freed memory left inside the C library's heaps back to the
// system, so a burst of short-lived pictures or views does not stay resident. Costs a walk
// over the free lists: call it after such a burst, not on every change.
void returnFreePages();

}  // namespace vesk::HeapTrim
