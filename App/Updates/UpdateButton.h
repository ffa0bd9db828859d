#pragma once
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace vesk {

class Spinner;
class UpdateModel;

// "Update and restart": installs the decision's release without asking again. While the
// installation runs it shows a spinner and "Updating…" and cannot be pressed; a failure's
// message shows below it in red. Follows the model as it changes.
class UpdateButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 4;       // between the button and the failure
  static constexpr int kLabelSpacing = 6;  // between the spinner and the label

  struct Content {
    std::string label;
    bool enabled = true;
    bool showsSpinner = false;
    std::optional<std::string> error;  // caption-2, red, wrapping
    bool operator==(const Content&) const = default;
  };
  static Content content(bool isInstalling, const std::optional<std::string>& installError);

  // `fillsWidth`: the button stretches across its container; otherwise it hugs its label.
  UpdateButton(UpdateModel& model, bool fillsWidth, QWidget* parent = nullptr);

 private:
  void refresh();

  UpdateModel& model_;
  QPushButton* button_;
  Spinner* spinner_;
  QLabel* label_;
  QLabel* error_;
  int plainHeight_ = 0;
};

}  // namespace vesk
