#pragma once
#include <filesystem>

namespace vesk {

// Starting the app when the user logs in.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // Whether this session has a known place to register the app.
  virtual bool isAvailable() const = 0;
  // True when the app is registered and the registration is not hidden or disabled.
  virtual bool isEnabled() const = 0;
  // Registers `executable` to start at login. Throws std::system_error when it cannot.
  virtual void registerExecutable(const std::filesystem::path& executable) = 0;
  // Removes the registration; a missing one is no error. Throws std::filesystem::filesystem_error.
  virtual void unregister() = 0;
};

}  // namespace vesk
