#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "App/FileLists/CleanupBlock.h"
#include "App/Uninstall/UninstallContext.h"
#include "App/Uninstall/UninstallModel.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace vesk {

// The whole content of the uninstaller's window: the title and description, the progress row
// while work runs, the current screen (the application list, the plan review or a removal's
// results) with the error line under it, the footer, and the question before a removal. It
// holds only its search text, sort settings and the fold of the recovery records; everything
// else is read from the model, and it redraws when the model changes.
class UninstallView : public QWidget {
  Q_OBJECT
 public:
  struct Dependencies {
    UninstallModel* model = nullptr;  // required; outlives the view
    UninstallDesktop desktop;
    std::string locale;  // of byte counts and the name order
  };

  // Decided afresh on every redraw: the results while there is a result, else the plan review
  // while there is a plan, else the application list.
  enum class Screen { list, plan, results };
  static Screen screenFor(const UninstallModel& model);

  static std::vector<CleanupBlock> header();
  // Present only while the model is busy.
  static std::optional<CleanupBlock> progressRow(UninstallModel& model);
  static std::vector<CleanupBlock> footer(UninstallModel& model);

  // The question before a removal.
  struct Question {
    std::string title;
    std::string message;
    std::string confirm;
    std::string cancel;
  };
  static Question question();

  explicit UninstallView(Dependencies dependencies, QWidget* parent = nullptr);
  ~UninstallView() override;

  const UninstallViewState& state() const { return state_; }
  // The scroll area's blocks above the search field (the list's recovery records) and below it
  // (the rest of the screen and the error line).
  std::vector<CleanupBlock> topBlocks();
  std::vector<CleanupBlock> contentBlocks();
  QLineEdit* searchField() const { return search_; }
  QMessageBox* confirmationBox() const { return box_; }
  void redrawNow();

 private:
  void scheduleRedraw();
  void redraw();
  void syncConfirmation();

  Dependencies deps_;
  UninstallViewState state_;
  UninstallContext context_;
  Screen shown_ = Screen::list;
  bool redrawPending_ = false;
  QVBoxLayout* progressLayout_ = nullptr;
  QWidget* progress_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* top_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* content_ = nullptr;
  QHBoxLayout* footerLayout_ = nullptr;
  QWidget* footer_ = nullptr;
  QPointer<QMessageBox> box_;
  std::optional<UninstallModel::Confirmation> presented_;
};

}  // namespace vesk
