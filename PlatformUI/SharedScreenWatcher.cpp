/*
 * Spreads the sleep and wake reports of one ScreenWatcher over many watches. The shared watcher
 * alone holds a lasting strong reference to the Source; the watches and the callbacks it hands out
 * hold weak ones and fall silent once it is gone. A started watch puts a raw pointer to itself in
 * the Source's list, and its stop(), which its destructor also runs, takes it out again.
 */
#include "PlatformUI/SharedScreenWatcher.h"

#include <algorithm>
#include <vector>

namespace vesk {

struct SharedScreenWatcher::Source {
  std::unique_ptr<ScreenWatcher> watcher;
  bool started = false;
  std::vector<Watch*> watches;  // the started ones

  void report(bool asleep);
};

class SharedScreenWatcher::Watch final : public ScreenWatcher {
 public:
  explicit Watch(std::weak_ptr<Source> source) : source_(std::move(source)) {}
  ~Watch() override { stop(); }

  bool isAvailable() const override {
    const auto source = source_.lock();
    return source && source->watcher->isAvailable();
  }

  void start(std::function<void()> didSleep, std::function<void()> didWake) override {
    const auto source = source_.lock();
    if (!source || started_) return;
    started_ = true;
    didSleep_ = std::move(didSleep);
    didWake_ = std::move(didWake);
    source->watches.push_back(this);
    if (source->started) return;
    source->started = true;
    // The Source owns the watcher that receives these callbacks, so a strong pointer in them could
    // keep it alive through itself.
    std::weak_ptr<Source> weak = source;
    source->watcher->start([weak] { if (auto shared = weak.lock()) shared->report(true); },
                           [weak] { if (auto shared = weak.lock()) shared->report(false); });
  }

  void stop() override {
    if (!started_) return;
    started_ = false;
    // Forgets a sleep in progress: after a restart, heard() ignores the wake that ends it.
    asleep_ = false;
    if (const auto source = source_.lock()) std::erase(source->watches, this);
  }

  void heard(bool asleep) {
    // Drops repeats and a wake without a sleep heard before it, so the callbacks strictly
    // alternate, sleep first.
    if (asleep == asleep_) return;
    asleep_ = asleep;
    if (asleep && didSleep_) didSleep_();
    if (!asleep && didWake_) didWake_();
  }

 private:
  std::weak_ptr<Source> source_;
  std::function<void()> didSleep_, didWake_;
  bool started_ = false, asleep_ = false;
};

void SharedScreenWatcher::Source::report(bool asleep) {
  // A watch may start or stop others from its callback: only those still started hear it.
  const std::vector<Watch*> listening = watches;
  // The copy may still point to watches that an earlier callback destroyed; the search compares
  // addresses only, so none of those is dereferenced.
  for (Watch* watch : listening)
    if (std::find(watches.begin(), watches.end(), watch) != watches.end()) watch->heard(asleep);
}

SharedScreenWatcher::SharedScreenWatcher(std::unique_ptr<ScreenWatcher> source)
    : source_(std::make_shared<Source>(Source{std::move(source), false, {}})) {}

SharedScreenWatcher::~SharedScreenWatcher() {
  if (source_->started) source_->watcher->stop();
}

bool SharedScreenWatcher::isAvailable() const { return source_->watcher->isAvailable(); }

std::unique_ptr<ScreenWatcher> SharedScreenWatcher::watch() { return std::make_unique<Watch>(source_); }

}  // namespace vesk
