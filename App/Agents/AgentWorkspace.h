#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/DesktopEntries.h"
#include "Platform/Url.h"

namespace vesk {

class Workspace;

// What the agent launcher needs of the desktop: who handles a link, starting that application,
// opening links and bringing windows forward. Completions run on the main thread.
class AgentWorkspace {
 public:
  struct Report {
    std::optional<std::string> error;  // why it failed, for the log
    bool running = false;              // an application now runs to take the link
  };

  virtual ~AgentWorkspace() = default;

  // The application registered for the link's scheme; none when there is none.
  virtual std::optional<DesktopEntry> applicationForURL(const Url& url) const = 0;
  // Lets the app's own activation pass to the application that is about to come forward.
  virtual void yieldActivation(const DesktopEntry& application) = 0;
  // Starts the application (without a link) if it does not run yet.
  virtual void openApplication(const DesktopEntry& application, std::function<void(Report)> done) = 0;
  // Hands the link to the desktop, which passes it to its handler.
  virtual void openURL(const Url& url, std::function<void(Report)> done) = 0;
  // Brings every window of the running application forward; false when that did not happen.
  virtual bool activate(const DesktopEntry& application) = 0;

  // The workspace of this desktop (freedesktop handlers, xdg-open).
  static std::shared_ptr<AgentWorkspace> desktop(std::shared_ptr<Workspace> workspace);
};

}  // namespace vesk
