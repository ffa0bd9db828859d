#pragma once

namespace vesk {

// A long-lived part of a program that the program's controller runs: a monitor, a watcher, a
// checker. It does its work between start() and stop(); both may be called again and do
// nothing then. While suspended (an update is required) it gathers and shows nothing.
class Service {
 public:
  virtual ~Service() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void setSuspended(bool suspended) { (void)suspended; }
};

}  // namespace vesk
