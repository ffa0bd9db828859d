#pragma once
#include <memory>

#include "PlatformUI/ScreenWatcher.h"

namespace vesk {

// One watcher of a desktop source heard by the whole app: each watch() is a ScreenWatcher of its
// own that reports the sleeps and wakes that come between its start and its stop (a watch
// started while the source sleeps hears nothing until the next sleep). The source starts with
// the first watch and runs until the shared watcher goes. Main thread only.
class SharedScreenWatcher {
 public:
  explicit SharedScreenWatcher(std::unique_ptr<ScreenWatcher> source);
  ~SharedScreenWatcher();
  SharedScreenWatcher(const SharedScreenWatcher&) = delete;
  SharedScreenWatcher& operator=(const SharedScreenWatcher&) = delete;

  bool isAvailable() const;
  // A watch of its own; one that outlives the shared watcher hears nothing more.
  std::unique_ptr<ScreenWatcher> watch();

 private:
  struct Source;
  class Watch;
  std::shared_ptr<Source> source_;
};

}  // namespace vesk
