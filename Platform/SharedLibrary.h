#pragma once
#include <dlfcn.h>

namespace vesk::SharedLibrary {

// Looks `name` up in a library opened with dlopen; false when it is missing.
template <class Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace vesk::SharedLibrary
