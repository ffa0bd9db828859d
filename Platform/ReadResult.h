#pragma once
#include <utility>
#include <variant>

#include "Platform/ReadFailure.h"

namespace vesk {

// The value a read produced, or why it failed. Reads like std::optional at call sites that only
// need "have it or not".
template <class T>
class ReadResult {
 public:
  ReadResult(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  ReadResult(ReadFailure failure) : state_(failure) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return has_value(); }
  T& operator*() & { return std::get<T>(state_); }
  const T& operator*() const& { return std::get<T>(state_); }
  T&& operator*() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &std::get<T>(state_); }
  const T* operator->() const { return &std::get<T>(state_); }

  T value_or(T fallback) const& { return has_value() ? std::get<T>(state_) : std::move(fallback); }
  T value_or(T fallback) && { return has_value() ? std::get<T>(std::move(state_)) : std::move(fallback); }

  // Only when !has_value().
  const ReadFailure& failure() const { return std::get<ReadFailure>(state_); }
  bool isMissing() const { return !has_value() && failure().isMissing(); }

 private:
  std::variant<T, ReadFailure> state_;
};

}  // namespace vesk
