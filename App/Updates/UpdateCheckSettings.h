#pragma once
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

#include "Core/Updates/UpdateDecision.h"

class QLabel;
class QPushButton;

namespace vesk {

class Spinner;
class UpdateButton;
class UpdateModel;

// The About tab's update row: the status text, a spinner while a check runs, and "Check for
// updates" — or the update button while a newer version is known. Follows the model.
class UpdateCheckSettings : public QWidget {
  Q_OBJECT
 public:
  using Date = std::chrono::system_clock::time_point;

  enum class Control { check, update };
  static Control control(UpdateDecision::Kind decision);

  UpdateCheckSettings(UpdateModel& model, std::function<Date()> now, std::function<std::string()> locale,
                      QWidget* parent = nullptr);

 private:
  void refresh();

  UpdateModel& model_;
  std::function<Date()> now_;
  std::function<std::string()> locale_;
  QLabel* status_;
  Spinner* spinner_;
  QPushButton* check_;
  UpdateButton* update_;
};

}  // namespace vesk
