#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Core/Usage/ProviderUsage.h"
#include "Shared/Usage/UsageWindowRow.h"

namespace vesk {

// What the block of one provider shows; computed without a display.
struct ProviderUsageContent {
  enum class Status { none, error, outdated };
  enum class Footer { none, setup, error };

  struct Extra {
    std::string symbol;  // "creditcard", "arrow.counterclockwise"
    std::string title;
    std::string accessibilityText;
    std::string help;    // hover help; empty for none
    bool operator==(const Extra&) const = default;
  };

  std::string name;                 // "Claude", "Codex"
  std::optional<std::string> plan;  // the plan badge
  bool logoFullColor = true;
  Status status = Status::none;
  std::string statusSymbol;         // "exclamationmark.triangle.fill", "clock.badge.exclamationmark"
  std::string statusText;           // its accessibility label
  std::vector<Extra> extras;
  bool extrasInHeader = false;      // the full layout
  bool extrasRow = false;           // the compact layout's second row
  std::vector<UsageWindowRowContent> rows;
  Footer footer = Footer::none;
  std::string footerText;
  int footerMaxLines = 0;

  bool operator==(const ProviderUsageContent&) const = default;
};

// One provider's usage: header (logo, name, plan, extras, status), a row per window, and a
// setup or error note. The popover uses the full layout with transient errors shown.
class ProviderUsageView : public QWidget {
 public:
  struct Options {
    bool isCompact = false;
    bool showsTransientErrors = true;
    bool fullColor = true;  // the widget's rendering mode
    std::string locale;     // empty = the process locale
  };

  ProviderUsageView(const ProviderUsage& usage, Dates::Date now, Options options, QWidget* parent = nullptr);

  static ProviderUsageContent content(const ProviderUsage& usage, Dates::Date now, const Options& options);

  // An error is shown when transient errors are, or the values are missing or over 30 minutes old.
  static bool errorShown(const ProviderUsage& usage, Dates::Date now, bool showsTransientErrors);
  static bool isStale(const ProviderUsage& usage, Dates::Date now);
};

}  // namespace vesk
