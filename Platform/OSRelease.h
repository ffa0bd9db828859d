#pragma once
#include <string>

namespace vesk {

// The name of the operating system as the machine states it.
class OSRelease {
 public:
  virtual ~OSRelease() = default;
  // Whether the machine states a name at all; without one name() answers "Linux".
  virtual bool isAvailable() const = 0;
  // The pretty name, else the plain name, else "Linux". May read a small file.
  virtual std::string name() const = 0;
};

}  // namespace vesk
