#pragma once
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Platform/Defaults.h"

namespace vesk {

// A stored value that publishes only real changes. Assigning an equal value stores it
// silently; a different value is stored and then `changed` runs (a model's Qt signal, say).
// The optional `didSet` step runs after every assignment, changed or not — the place for
// persistence that must write on each assignment.
//
//   Observable<double> usage{0.0, [this] { emit usageChanged(); }};
template <class T>
class Observable {
 public:
  using Callback = std::function<void()>;
  using DidSet = std::function<void(const T&)>;

  explicit Observable(T initial = T{}, Callback changed = {}, DidSet didSet = {})
      : value_(std::move(initial)), changed_(std::move(changed)), didSet_(std::move(didSet)) {}

  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }
  const T* operator->() const { return &value_; }

  // Returns whether the value changed.
  bool set(T value) {
    const bool changed = !(value == value_);
    value_ = std::move(value);
    if (didSet_) didSet_(value_);
    if (changed && changed_) changed_();
    return changed;
  }
  Observable& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  void onChange(Callback changed) { changed_ = std::move(changed); }

 private:
  T value_;
  Callback changed_;
  DidSet didSet_;
};

// The persistence step of a property kept in a defaults file: writes `key` on every
// assignment. A failed write is logged and the in-memory value kept.
void logPersistenceFailure(const std::string& key, const std::exception& error);

template <class T>
typename Observable<T>::DidSet persistedTo(Defaults& defaults, std::string key) {
  return [&defaults, key = std::move(key)](const T& value) {
    try {
      defaults.set(key, nlohmann::json(value));
    } catch (const std::exception& error) {
      logPersistenceFailure(key, error);
    }
  };
}

}  // namespace vesk
