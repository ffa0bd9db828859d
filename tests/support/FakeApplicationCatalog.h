#pragma once
#include <optional>
#include <string>
#include <vector>

#include "PlatformUI/ApplicationCatalog.h"

namespace vesk::test {

// Answers from the catalog a test sets (none: not read yet) and records every scheme asked.
class FakeApplicationCatalog final : public ApplicationCatalog {
 public:
  std::optional<DesktopEntries::Catalog> catalog = DesktopEntries::Catalog{};
  mutable std::vector<std::string> askedSchemes;

  bool isAvailable() const override { return catalog.has_value(); }
  std::optional<DesktopEntry> application(std::string_view id) const override {
    return catalog ? catalog->find(id) : std::nullopt;
  }
  std::optional<DesktopEntry> schemeHandler(std::string_view scheme) const override {
    askedSchemes.emplace_back(scheme);
    return catalog ? catalog->schemeHandler(scheme) : std::nullopt;
  }
};

}  // namespace vesk::test
