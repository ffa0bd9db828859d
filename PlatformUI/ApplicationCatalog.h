#pragma once
#include <optional>
#include <string_view>

#include "Platform/DesktopEntries.h"

namespace vesk {

// The desktop's installed applications and link handlers, answered from memory on the main
// thread. The real one reads the desktop entries in the background and again after they change.
class ApplicationCatalog {
 public:
  virtual ~ApplicationCatalog() = default;

  // Whether the applications have been read; until then every lookup answers none.
  virtual bool isAvailable() const = 0;
  // The installed application with that desktop file id.
  virtual std::optional<DesktopEntry> application(std::string_view id) const = 0;
  // The application that opens links of `scheme` (lower case).
  virtual std::optional<DesktopEntry> schemeHandler(std::string_view scheme) const = 0;
};

}  // namespace vesk
