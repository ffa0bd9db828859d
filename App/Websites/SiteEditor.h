#pragma once
#include <QDialog>
#include <optional>
#include <string>

#include "App/Websites/WebsiteMonitor.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vesk {

// The sheet in which the user changes a site's address, name and required text. Save hands
// the fields as typed to the monitor; a refusal shows its message and keeps the sheet open.
class SiteEditor : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 460;
  static constexpr int kFormHeight = 170;
  static constexpr int kFormHeightWithError = 200;
  // A reserved example domain, shown as typed.
  static constexpr const char* kAddressPlaceholder = "example.com";

  SiteEditor(const MonitoredSite& site, WebsiteMonitor& monitor, QWidget* parent = nullptr);

  // Save (and the add form's Add) needs an address that is more than spaces and tabs.
  static bool hasAddress(const QString& address);

  QLineEdit* addressField() const { return address_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* keywordField() const { return keyword_; }
  QPushButton* saveButton() const { return save_; }
  const std::optional<std::string>& inputError() const { return inputError_; }
  int formHeight() const;

  void save();

 private:
  void refresh();

  MonitoredSite site_;
  WebsiteMonitor& monitor_;
  QWidget* form_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QLabel* error_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QPushButton* save_ = nullptr;
  std::optional<std::string> inputError_;
  bool isSaving_ = false;
};

}  // namespace vesk
