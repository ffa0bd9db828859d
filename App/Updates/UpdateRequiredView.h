#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "Core/Updates/UpdateDecision.h"

namespace vesk {

class UpdateModel;

// Takes the overview's place while an update is required: why monitoring stopped, the new
// version with its notes while the decision names one, and the full-width update button.
class UpdateRequiredView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 8;
  static constexpr const char* kSymbol = "exclamationmark.arrow.circlepath";  // in red

  struct Content {
    std::string title;                      // headline
    std::string message;                    // callout, wrapping
    std::optional<std::string> newVersion;  // caption, secondary
    std::optional<std::string> notes;       // caption, secondary, wrapping
    bool operator==(const Content&) const = default;
  };
  static Content content(const UpdateDecision& decision, std::string_view locale);

  UpdateRequiredView(UpdateModel& model, std::string locale, QWidget* parent = nullptr);

 private:
  void rebuild();

  UpdateModel& model_;
  std::string locale_;
  UpdateDecision shown_;
  QWidget* details_ = nullptr;
};

}  // namespace vesk
