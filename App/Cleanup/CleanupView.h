#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/Cleanup/ApplicationCacheOverviewView.h"
#include "App/FileLists/CleanupBlock.h"
#include "App/Cleanup/CleanupContext.h"
#include "App/Cleanup/CleanupModel.h"
#include "App/FileLists/CleanupSortState.h"
class QScrollArea;
class QTabBar;
class QVBoxLayout;
class QHBoxLayout;

namespace vesk {

class DiskGrowthSettings;

// The whole content of the cleanup window: the header, the section control, the status bar of
// a detailed measurement, the chosen section in a scroll area with the error line under it,
// the footer, and the two questions before a move to the Trash and before the removal of a
// download. It holds only the chosen section and the sort settings; everything else is read
// from the model, and it redraws when the model, the measurement or the history's switches change.
class CleanupView : public QWidget {
  Q_OBJECT
 public:
  struct Dependencies {
    CleanupModel* model = nullptr;  // required; outlives the view
    CleanupDesktop desktop;
    std::string locale;  // of byte counts, numbers and the name order
    // The disk growth screen, made when its section is first shown; none: its empty state.
    std::function<QWidget*()> makeHistorySection;
    // The history's switches: the footer reads and follows them. None: recording.
    DiskGrowthSettings* history = nullptr;
  };

  // What the scroll area shows, first match wins: the disk growth screen, the analysis
  // progress, the section's own content, and in the cleanup section the result, the preview or
  // the introduction.
  enum class Content { history, progress, storage, caches, iCloud, results, preview, introduction };
  static Content contentFor(CleanupSection section, CleanupModel::Phase phase, bool hasResult, bool hasScan);

  // The question before a move or a removal; the cloud-drive form when both are pending.
  struct Alert {
    bool iCloud = false;
    std::string title;
    std::string message;
    std::string cancel;
    std::string confirm;
  };
  static std::optional<Alert> alert(const CleanupModel& model, const std::string& locale);

  static std::vector<CleanupBlock> header();
  static CleanupBlock progressRow(CleanupModel& model);
  static std::optional<CleanupBlock> errorLine(const CleanupModel& model);

  explicit CleanupView(Dependencies dependencies, QWidget* parent = nullptr);
  ~CleanupView() override;

  CleanupSection section() const { return section_; }
  void setSection(CleanupSection section);
  const CleanupSortState& sort() const { return sort_; }
  // The blocks of the scroll area as now chosen (none for the disk growth screen given from outside).
  std::vector<CleanupBlock> contentBlocks();
  std::vector<CleanupBlock> footerBlocks();
  // The question on screen, if any.
  QMessageBox* question() const { return question_; }
  // Redraws now instead of at the next turn of the event loop.
  void redrawNow();

 private:
  // Redraws at the next turn of the event loop: everything, or only the measurement's bar.
  void scheduleRedraw(bool whole = true);
  void redraw();
  void redrawStatus();
  void syncQuestion();
  QWidget* historyWidget();
  void drawBody(const std::vector<CleanupBlock>& blocks);

  // A widget of the scroll area's column and the signature of the block it was built from.
  struct Drawn {
    std::string signature;
    QPointer<QWidget> widget;
  };

  Dependencies deps_;
  CleanupSection section_ = CleanupSection::storage;
  CleanupSortState sort_;
  CleanupContext::Folds folds_;
  std::optional<ApplicationCacheOverviewView> caches_;
  CleanupContext context_;
  bool redrawPending_ = false;
  bool statusPending_ = false;
  QTabBar* sections_ = nullptr;
  std::vector<CleanupSection> shownSections_;  // the section control's tabs, in order
  QWidget* status_ = nullptr;
  QVBoxLayout* statusLayout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  std::vector<QPointer<QWidget>> bodyWidgets_;
  std::map<std::string, Drawn> drawn_;  // by block name
  QPointer<QWidget> history_;
  QHBoxLayout* footerLayout_ = nullptr;
  QWidget* footer_ = nullptr;
  QPointer<QMessageBox> question_;
  bool questionIsICloud_ = false;
};

}  // namespace vesk
