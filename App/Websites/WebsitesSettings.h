#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "App/Websites/WebsiteMonitor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vesk {

// The Websites tab of the settings window. Signed out: a note to sign in. Signed in: the site
// list with its count against the plan, the add form, and the check interval with Refresh. It
// keeps nothing but the add form; every change goes through the monitor.
class WebsitesSettings : public QWidget {
  Q_OBJECT
 public:
  struct IntervalChoice {
    std::int64_t minutes;
    std::string label;  // "5 min"
    bool selectable;    // not below the plan's minimum
    bool operator==(const IntervalChoice&) const = default;
  };
  static std::vector<IntervalChoice> intervalChoices(std::int64_t planMinimum);

  WebsitesSettings(WebsiteMonitor& monitor, std::function<std::string()> locale, QWidget* parent = nullptr);

  QLineEdit* addressField() const { return address_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* keywordField() const { return keyword_; }
  QPushButton* addButton() const { return add_; }
  QComboBox* intervalPicker() const { return interval_; }
  const std::optional<std::string>& inputError() const { return inputError_; }

  void addSite();
  void showHistory(const MonitoredSite& site);
  void edit(const MonitoredSite& site);

 private:
  void rebuild();
  void refreshForm();
  QWidget* signedOut();
  QWidget* siteList();
  QWidget* addForm();
  QWidget* intervalSection();

  WebsiteMonitor& monitor_;
  std::function<std::string()> locale_;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* adding_ = nullptr;
  QPushButton* add_ = nullptr;
  QComboBox* interval_ = nullptr;
  // The add form lives with the view, across redraws of the rest.
  QString address_text_, name_text_, keyword_text_;
  std::optional<std::string> inputError_;
  bool isAdding_ = false;
  QPointer<QWidget> sheet_;
};

}  // namespace vesk
