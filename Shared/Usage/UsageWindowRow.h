#pragma once
#include <QWidget>

#include <optional>
#include <string>

#include "Core/Usage/UsageWindow.h"
#include "Shared/Style/UsageStyle.h"

class QLabel;

namespace vesk {

class UsageBar;

// What one limit-window row shows; computed without a display.
struct UsageWindowRowContent {
  std::string label;                // "5 h", "Week · Opus"
  std::optional<std::string> reset; // relative reset time, only when shown and in the future
  std::string percent;              // of the used share clamped to 0…1
  bool bold = false;                // f ≥ 0.7
  UsageStyle::Tone percentTone = UsageStyle::Tone::primary;  // level of the unclamped share
  bool accent = false;              // accent content in the widget's tinted mode
  double barFraction = 0;           // clamped to 0…1
  std::string accessibilityText;    // the row as one element

  bool operator==(const UsageWindowRowContent&) const = default;
};

// One limit window: label, reset time, percentage, and its bar below.
class UsageWindowRow : public QWidget {
 public:
  UsageWindowRow(const UsageWindow& window, Dates::Date now, bool showsReset, const std::string& locale,
                 QWidget* parent = nullptr);

  static UsageWindowRowContent content(const UsageWindow& window, Dates::Date now, bool showsReset,
                                       const std::string& locale);

 private:
  void apply(const UsageWindowRowContent& content);
  QLabel* label_;
  QLabel* reset_;
  QLabel* percent_;
  UsageBar* bar_;
};

}  // namespace vesk
