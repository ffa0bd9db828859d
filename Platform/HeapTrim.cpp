/*
 * Trims glibc's heaps, asking for no padding at the top.
 */
#include "Platform/HeapTrim.h"

#include <malloc.h>

namespace vesk::HeapTrim {

void returnFreePages() { malloc_trim(0); }

}  // namespace vesk::HeapTrim
