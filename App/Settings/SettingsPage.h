#pragma once
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace vesk {

class SettingsForm;

// Rows a feature adds to a section of a form tab. They bind to the feature's own models and
// connect those models' changes to the form's refresh().
using SettingsRows = std::function<void(SettingsForm& form, QVBoxLayout* section)>;

// A titled group of a form tab (English title, empty = none) and the rows in it, in order.
struct SettingsSection {
  std::string title;
  std::vector<SettingsRows> rows;
};

// One tab of the settings window as a feature hands it over: the window knows nothing of the
// models behind it. Main thread only.
struct SettingsPage {
  std::string title;               // English; the window looks it up
  QString symbol;                  // the tab's icon
  std::function<QWidget*()> make;  // the content, made at the window's first show
  std::function<void()> shown;     // each time the tab comes into view; none = nothing

  // A tab of grouped switches, notes and lines, scrolling when taller than the window.
  static SettingsPage form(std::string title, QString symbol, std::vector<SettingsSection> sections);
};

}  // namespace vesk
