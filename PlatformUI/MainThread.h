#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vesk::MainThread {

// Main-thread tasks that hold their owner weakly: the task runs later on the thread of the
// Qt event loop, and is dropped when its owner is gone by then.

bool isCurrent();

// Runs `task` on the main thread. From the main thread itself it still runs later, never
// inside the caller. Safe from any thread while the application object exists.
void post(std::function<void()> task);

// Runs `task` on the main thread unless `owner` was destroyed first. Pass a QObject owner only
// from the thread it lives on (a worker thread cannot know it is still alive); from worker
// threads own the model through a shared_ptr and use the weak_ptr form.
template <class Task>
void post(QObject* owner, Task&& task) {
  QPointer<QObject> guard(owner);
  post([guard, task = std::forward<Task>(task)]() mutable {
    if (guard) task();
  });
}

// Runs `task(owner)` on the main thread when the owner is still alive then; the task holds
// it strongly only while it runs.
template <class Owner, class Task>
void post(std::weak_ptr<Owner> owner, Task&& task) {
  post([owner = std::move(owner), task = std::forward<Task>(task)]() mutable {
    if (auto strong = owner.lock()) task(*strong);
  });
}

// A single-shot timer on the main thread, dropped with its owner. Call from the main thread.
template <class Task>
void after(std::chrono::milliseconds delay, QObject* owner, Task&& task) {
  QTimer::singleShot(delay, owner, std::forward<Task>(task));
}

}  // namespace vesk::MainThread
