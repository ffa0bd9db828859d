#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Platform/PropertyList.h"

namespace vesk {

// The platform's preference service: an application's settings kept under a domain named after
// its identifier, for the current user and any host. Linux has no such service
// (AbsentPreferenceDomains); the fake is in tests/support.
class PreferenceDomains {
 public:
  virtual ~PreferenceDomains() = default;
  virtual bool isAvailable() const = 0;
  // Writes pending changes and reads the stored ones; false when the service reports failure.
  virtual bool synchronize(const std::string& domain) = 0;
  // Every key of the domain and its value, as a dictionary (empty when there are none).
  virtual PropertyList values(const std::string& domain) const = 0;
  // Removes these keys from the domain in one step.
  virtual void remove(const std::string& domain, const std::vector<std::string>& keys) = 0;
};

// This machine's answer: no service, so synchronizing always fails and no domain holds values.
class AbsentPreferenceDomains final : public PreferenceDomains {
 public:
  static std::shared_ptr<PreferenceDomains> forThisMachine();
  bool isAvailable() const override { return false; }
  bool synchronize(const std::string&) override { return false; }
  PropertyList values(const std::string&) const override { return PropertyList::dictionary(); }
  void remove(const std::string&, const std::vector<std::string>&) override {}
};

}  // namespace vesk
