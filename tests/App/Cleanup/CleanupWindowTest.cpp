// The one cleanup window: its frame, what closing and minimizing do to the running work, the
// questions it asks, and its sections as widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>

#include "App/Cleanup/CleanupFeature.h"
#include "App/Cleanup/CleanupView.h"
#include "App/Cleanup/CleanupWindowController.h"
#include "App/DiskHistory/DiskGrowthSettings.h"
#include "App/System/Detail/DiskDetail.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Popover.h"
#include "tests/App/FileLists/BlockSearch.h"
#include "tests/App/Cleanup/CleanupHarness.h"
#include "tests/support/FakeVolumeLabels.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using Phase = CleanupModel::Phase;
using test::candidate;
using test::row;

// The fixture makes the model with its fakes and the defaults; each test makes its controllers in
// its own body. They are therefore destroyed before the model and the defaults they point to. The
// temporary home comes before the defaults because the defaults file lies inside it.
class CleanupWindow : public ::testing::Test {
 protected:
  // Fills in the answers of the fakes without running anything: they reach the model when a test
  // analyzes. The row "downloads" is the one the measurement tests start by its id, so those tests
  // must analyze first. A test that needs other candidates replaces them before its analysis.
  CleanupWindow() {
    h.fakes->scan.candidates = {candidate("old-build", 20000)};
    h.fakes->storage = StorageOverview{
        "Home", 1000, 400, 600, {row("downloads", "/home/u/Downloads", StorageOverviewStatus::complete)}};
    h.fakes->iCloud = ICloudStorageService::live().scan();
    h.fakes->caches = ApplicationCacheOverview{
        {{"Google Chrome", {row("chrome", "/home/u/.cache/google-chrome", StorageOverviewStatus::complete)}}}};
  }
  // Each call gives the same model and defaults, so a second controller made from it finds what
  // the first one stored, as after a restart. The desktop actions do nothing. The footer test
  // fills in its history section and settings on the copy it gets.
  CleanupWindowController::Dependencies dependencies() {
    CleanupDesktop desktop{[](const std::filesystem::path&) {}, [](const std::filesystem::path&) {}, [] {}};
    return {h.model.get(), desktop, &defaults, "en", nullptr, nullptr};
  }
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  test::ModelHarness h;
};

// The controller is on the heap so that the test can end it and then start others on the same
// defaults.
TEST_F(CleanupWindow, OneWindowAtItsFirstFrameThenWhereTheUserLeftIt) {
  auto controller = std::make_unique<CleanupWindowController>(dependencies());
  controller->show();
  QWidget* window = controller->window();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vesk Cleanup"));
  EXPECT_EQ(window->size(), QSize(800, 700));
  EXPECT_EQ(window->minimumSize(), QSize(640, 480));
  // The place of the first frame is kept as the expected place for the stored frames that must be
  // given up.
  const QPoint centred = window->pos();
  controller->show();
  EXPECT_EQ(controller->window(), window);

  // Differs from the first frame in both place and size, and 720 by 520 is above the least size of
  // 640 by 480, so a frame that comes back unchanged can only be the one the user left.
  window->resize(720, 520);
  window->move(centred + QPoint(-30, 20));
  window->close();
  EXPECT_FALSE(window->isVisible());
  controller->show();
  EXPECT_EQ(controller->window(), window);
  EXPECT_EQ(window->size(), QSize(720, 520));
  controller->window()->close();
  // A restart finds the frame in the app's defaults under the window's key.
  const auto stored = defaults.value(CleanupWindowController::kFrameKey);
  // The frame is stored as x, y, width and height: index 2 holds the width of 720, and indexes 0
  // and 1 give the place that the cases below expect.
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)[2], 720);
  controller.reset();

  // A frame that is too small keeps its place and grows, so 100 by 100 becomes 640 by 480. One
  // that lies on no screen is given up whole, though its 700 by 500 is large enough, and so is a
  // value that isn't a frame; both give the first frame, 800 by 700, centred.
  const struct {
    const char* name;
    nlohmann::json stored;
    QSize size;
    bool centred;
  } cases[] = {
      {"kept in the last run", *stored, {720, 520}, false},
      {"smaller than the least size", nlohmann::json::array({(*stored)[0], (*stored)[1], 100, 100}), {640, 480}, false},
      {"on no screen", nlohmann::json::array({-30000, -30000, 700, 500}), {800, 700}, true},
      {"not a frame", "somewhere", {800, 700}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the controller is made, as a new start would find it.
    defaults.set(CleanupWindowController::kFrameKey, c.stored);
    CleanupWindowController next(dependencies());
    next.show();
    EXPECT_EQ(next.window()->size(), c.size);
    if (c.centred)
      EXPECT_EQ(next.window()->pos(), centred);
    else
      EXPECT_EQ(next.window()->pos(), QPoint((*stored)[0].get<int>(), (*stored)[1].get<int>()));
    next.window()->hide();
  }
}

TEST_F(CleanupWindow, ClosingIsRefusedWhileItemsMoveToTheTrash) {
  CleanupWindowController controller(dependencies());
  controller.show();
  ASSERT_TRUE(h.analyze());
  // With the gate closed the move can't finish, so the close below surely comes while it runs. It
  // must be closed before the move is confirmed.
  h.fakes->moveGate.close();
  h.model->setSelectedIDs({h.model->scan()->candidates[0].id});
  // A move takes three steps in this order: a selection, the question about it, and its
  // confirmation. Here they go straight to the model, without the dialog's buttons.
  h.model->requestConfirmation();
  h.model->cleanConfirmed();
  // QWidget::close() returns false when the close event is refused. The same call returns true
  // further down, once the move has finished.
  EXPECT_FALSE(controller.window()->close());
  EXPECT_TRUE(controller.window()->isVisible());
  h.fakes->moveGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::finished; }));
  EXPECT_TRUE(controller.window()->close());
  EXPECT_TRUE(h.model->result());  // closing keeps the model's results
}

// The keyboard as in the desktop's dialogs: Return or the keypad's Enter presses the focused
// button, and Escape or Ctrl+W close the window as its close button does: not while items move
// to the Trash.
TEST_F(CleanupWindow, EnterPressesTheFocusedButtonAndEscapeOrCtrlWCloseAsTheCloseButtonDoes) {
  CleanupWindowController controller(dependencies());
  controller.show();
  QWidget& window = *controller.window();
  CleanupView& view = *controller.view();
  // Returns false for a missing button, so the test stops there instead of sending a key to
  // whatever has the focus.
  const auto focus = [&](const char* name) {
    auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (button) button->setFocus();
    return button != nullptr;
  };
  ASSERT_TRUE(focus("analyze"));
  test::pressKey(window, Qt::Key_Return);
  // Asks only that the phase has left idle, which shows that the key pressed the button; how far
  // the analysis has come by then doesn't matter.
  EXPECT_NE(h.model->phase(), Phase::idle);
  ASSERT_TRUE(test::waitUntil([&] { return h.model->scan().has_value(); }));

  view.setSection(CleanupSection::cleanup);
  h.model->setSelectedIDs({h.model->scan()->candidates[0].id});
  // Draws the new selection at once, so the button is looked up and focused in the state that
  // belongs to it.
  view.redrawNow();
  ASSERT_TRUE(focus("moveSelected"));
  test::pressKey(window, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(test::waitUntil([&] { return view.question() != nullptr; }));
  // Closed before "confirm" is clicked, so the move is still running when both keys are tried.
  h.fakes->moveGate.close();
  view.question()->findChild<QAbstractButton*>(QStringLiteral("confirm"))->click();
  ASSERT_TRUE(h.model->isMoving());
  window.activateWindow();  // the desktop gives the keyboard back to the window when its question goes
  ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
  // Both keys are tried twice: here, during the move, the window must stay, and in the loop after
  // the move the same keys must close it.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}}) {
    test::pressKey(window, key, modifiers);
    EXPECT_TRUE(window.isVisible()) << key;
  }
  h.fakes->moveGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::finished; }));

  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}}) {
    // The key of the round before has closed the window, and a key press needs it shown and active
    // again.
    controller.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    test::pressKey(window, key, modifiers);
    EXPECT_FALSE(window.isVisible()) << key;
  }
  EXPECT_TRUE(h.model->result());  // closed as by its button: the results stay
}

// The Disk detail's "Cleanup…" in its popover and the window it opens, used as a person does:
// however the window was closed (its close button, Escape or Ctrl+W; during an analysis, or
// from a list's sort menu, which types a key's text into its search), the next click on
// "Cleanup…" brings it back as the active window, and Ctrl+W closes it again.
TEST_F(CleanupWindow, CleanupInTheDiskDetailOpensTheWindowEveryTimeAndCtrlWClosesIt) {
  CleanupWindowController controller(dependencies());
  // The clock is manual and this test never advances it, so what the popover does here comes from
  // focus and clicks, not from time passing.
  Popover popover(nullptr, std::make_shared<ManualClock>());
  auto* detail = new DiskDetail(std::make_shared<test::FakeVolumeLabels>(), {[&] { controller.show(); }, nullptr});
  popover.setContent(detail);
  // Opens the popover, clicks the button in it, and tells whether the window ended up active with
  // the popover gone. It is used both to open the window and to bring it back, so each way of
  // closing is followed by the same check.
  const auto clickCleanup = [&] {
    popover.showAnchored(QRect(400, 0, 24, 24));
    // The popover must have the keyboard first; otherwise it couldn't lose it to the window, which
    // is what makes it go.
    if (!test::waitUntil([&] { return popover.isActiveWindow(); })) return false;
    auto* button = detail->findChild<QPushButton*>(QStringLiteral("cleanup"));
    const QPointF at = QRectF(button->rect()).center();
    // A real click is a press and a release at the same point. The pressed buttons are given as in
    // real events: the left one during the press, none after the release.
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(button, &event);
    }
    // The window takes the keyboard, and the popover goes as it loses it.
    return test::waitUntil([&] {
      return controller.window() && controller.window()->isActiveWindow() && !popover.isVisible();
    });
  };
  enum class Closing { button, escape, ctrlW };
  // The cases share one controller and one model. The three that cancel an analysis come first;
  // those from the sort menu need a finished one, and the first of them makes it for the rest.
  const struct {
    const char* name;
    bool analysing;  // else: analysed, from the sort menu
    Closing closing;
  } cases[] = {
      {"close button, analysing", true, Closing::button},  {"Escape, analysing", true, Closing::escape},
      {"Ctrl+W, analysing", true, Closing::ctrlW},          {"Escape, sort menu", false, Closing::escape},
      {"Ctrl+W, sort menu", false, Closing::ctrlW},          {"close button, sort menu", false, Closing::button},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(clickCleanup());
    QWidget& window = *controller.window();
    if (c.analysing) {
      // Holds the scan, so the phase is still scanning when the window is closed.
      h.fakes->scanGate.close();
      h.model->analyze();
      ASSERT_EQ(h.model->phase(), Phase::scanning);
    } else {
      // Analyzes only while there is no storage overview yet; a later case uses the one already
      // there.
      if (!h.model->storage()) {
        ASSERT_TRUE(h.analyze());
      }
      // The sort menu belongs to the drawn section, so the section is drawn before the menu is
      // looked up.
      controller.view()->redrawNow();
      auto* sortMenu = window.findChild<QComboBox*>(QStringLiteral("choices"));
      ASSERT_TRUE(sortMenu);
      sortMenu->setFocus(Qt::MouseFocusReason);  // where a choice in it leaves the focus
    }
    switch (c.closing) {
      case Closing::button: window.close(); break;
      case Closing::escape: test::pressKey(window, Qt::Key_Escape); break;
      case Closing::ctrlW: test::pressKey(window, Qt::Key_W, Qt::ControlModifier); break;
    }
    EXPECT_FALSE(window.isVisible());
    if (c.analysing) {
      EXPECT_EQ(h.model->phase(), Phase::idle);
      // Opened again so that neither the held scan nor one of a later case stays stuck at the
      // gate.
      h.fakes->scanGate.open();
    }

    // The check that matters in each case: the click must bring the window back after this way of
    // closing. Ctrl+W then leaves it closed, which is where the next case starts.
    ASSERT_TRUE(clickCleanup());
    test::pressKey(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible()) << "focus: " << window.focusWidget();
  }
}

TEST_F(CleanupWindow, ClosingCancelsTheAnalysisAndStopsTheMeasurement) {
  CleanupWindowController controller(dependencies());
  controller.show();
  // Held at the gate, the analysis can't end by itself, so the idle phase below comes from closing
  // the window.
  h.fakes->scanGate.close();
  h.model->analyze();
  EXPECT_TRUE(controller.window()->close());
  EXPECT_EQ(h.model->phase(), Phase::idle);
  // An analysis cancelled by closing is no failure, so no error is left for the next time the
  // window is shown.
  EXPECT_FALSE(h.model->error());
  h.fakes->scanGate.open();

  // The window is shown again before the second half, since a closed one lets no measurement
  // start.
  controller.show();
  ASSERT_TRUE(h.analyze());
  // The id is that of the fixture's storage row, which the model has after the analysis.
  h.model->startStorageMeasurement("downloads");
  ASSERT_TRUE(h.measurement->isMeasuring());
  EXPECT_TRUE(controller.window()->close());
  EXPECT_FALSE(h.measurement->isMeasuring());
  EXPECT_EQ(h.measurement->outcome(), "Detailed measurement stopped. The previous estimate is kept.");
  // Closed, the window is unavailable: no measurement starts until it is shown again.
  h.model->startStorageMeasurement("downloads");
  EXPECT_FALSE(h.measurement->isMeasuring());
  controller.show();
  h.model->startStorageMeasurement("downloads");
  EXPECT_TRUE(h.measurement->isMeasuring());
}

TEST_F(CleanupWindow, MinimizingPausesTheMeasurementAndRestoringResumesIt) {
  CleanupWindowController controller(dependencies());
  controller.show();
  ASSERT_TRUE(h.analyze());
  h.model->startStorageMeasurement("downloads");
  ASSERT_TRUE(h.measurement->isMeasuring());
  // Minimizing differs from closing: the measurement is paused with a reason and goes on later,
  // while closing stops it.
  controller.window()->showMinimized();
  EXPECT_EQ(h.measurement->pauseReason(), StorageMeasurementPause::hidden());
  controller.show();
  // Asks only that the reason for a hidden window is gone; the next line makes sure that the
  // measurement itself was kept through the pause.
  EXPECT_NE(h.measurement->pauseReason(), StorageMeasurementPause::hidden());
  EXPECT_TRUE(h.measurement->isMeasuring());
}

TEST_F(CleanupWindow, TheMoveQuestionOnlyItsButtonsAnswer) {
  CleanupWindowController controller(dependencies());
  controller.show();
  CleanupView& view = *controller.view();
  ASSERT_TRUE(h.analyze());
  const Uuid id = h.model->scan()->candidates[0].id;
  h.model->setSelectedIDs({id});
  h.model->requestConfirmation();
  view.redrawNow();
  ASSERT_TRUE(view.question());
  EXPECT_EQ(view.question()->text(), QStringLiteral("Move selected items to Trash?"));
  // The first 17 characters are the count and the separator: 16 for "1 selected item " with its
  // space, and one for the dot. What follows isn't checked here.
  EXPECT_EQ(view.question()->informativeText().left(17), QStringLiteral("1 selected item \u00b7"));
  view.question()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
  // "Cancel" takes back the question but keeps the selection, so the user can ask again without
  // ticking anew.
  EXPECT_FALSE(h.model->confirmation());
  EXPECT_EQ(h.model->selectedIDs(), std::set<Uuid>{id});

  h.model->requestConfirmation();
  view.redrawNow();
  // The second question comes after one that was just dismissed, so the test waits until the view
  // has it.
  ASSERT_TRUE(test::waitUntil([&] { return view.question() != nullptr; }));
  view.question()->findChild<QAbstractButton*>(QStringLiteral("confirm"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::finished; }));
  // One entry after two questions: the cancelled one moved nothing, and the confirmed one ran
  // once.
  EXPECT_EQ(h.fakes->cleaned.size(), 1u);
}

// Names and paths from the disk that look like markup are shown as they are, in the sections
// and in the questions.
TEST_F(CleanupWindow, TextsFromTheDiskAreNeverMarkup) {
  // Holds a tag, an entity and an image, each of which would look different if it were read as
  // rich text.
  const std::string marked = "<b>bold</b> &amp; <img src=x>";
  h.fakes->scan.candidates = {candidate(marked, 10, "<i>in use</i>")};
  h.fakes->scan.notices = {"<u>notice</u>"};
  // The marked name is part of the candidate's path here, which is shown in the list and again in
  // the question about it.
  h.fakes->iCloud = ICloudStorageSummary{
      "/drive", ICloudStorageStatus::complete, 1, 1, 0, 0, {{"/drive/" + marked, 1, ICloudCandidateSnapshot{}}}};
  CleanupWindowController controller(dependencies());
  controller.show();
  CleanupView& view = *controller.view();
  ASSERT_TRUE(h.analyze());
  for (const CleanupSection section : {CleanupSection::cleanup, CleanupSection::iCloud}) {
    view.setSection(section);
    view.redrawNow();
    // Checks the format rather than the look: a QLabel left at its default, Qt::AutoText, guesses
    // from the text whether it is rich text, so a harmless name would hide the gap.
    for (auto* label : controller.window()->findChildren<QLabel*>())
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  EXPECT_TRUE(test::shownTexts(*controller.window()).contains(QString::fromStdString("/drive/" + marked)));
  h.model->requestICloudEviction(h.model->iCloud()->candidates[0]);
  view.redrawNow();
  ASSERT_TRUE(view.question());
  for (auto* label : view.question()->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // The name must be there unchanged, so escaping it instead of setting plain text would fail too.
  EXPECT_TRUE(view.question()->informativeText().contains(QString::fromStdString(marked)));
}

// Ticking one of many rows redraws that row alone; a row of a new analysis is drawn anew even
// where it looks the same, so its checkbox acts on the new candidate.
TEST_F(CleanupWindow, RowsThatDidNotChangeKeepTheirWidgets) {
  h.fakes->scan.candidates = {candidate("a", 30), candidate("b", 20), candidate("c", 10)};
  CleanupWindowController controller(dependencies());
  controller.show();
  CleanupView& view = *controller.view();
  view.setSection(CleanupSection::cleanup);
  ASSERT_TRUE(h.analyze());
  view.redrawNow();
  // Rows are found by their object name, which holds the path: "a" is
  // "candidate:/home/u/.cache/a". A row must be looked up again after a redraw, because its widget
  // may have been replaced.
  auto rowOf = [&](const char* name) {
    return controller.window()->findChild<QWidget*>(QString::fromStdString("candidate:/home/u/.cache/" + std::string(name)));
  };
  QWidget* first = rowOf("a");
  QWidget* second = rowOf("b");
  ASSERT_TRUE(first && second);
  first->findChild<QCheckBox*>(QStringLiteral("toggle"))->click();
  view.redrawNow();
  // The same pointer means the same widget: "b" was not built again when "a" was ticked.
  EXPECT_EQ(rowOf("b"), second);
  EXPECT_TRUE(rowOf("a")->findChild<QCheckBox*>(QStringLiteral("toggle"))->isChecked());

  // Changes the ids alone, so the rows of the next analysis look as before but stand for new
  // candidates.
  for (auto& c : h.fakes->scan.candidates) c.id = Uuid::random();
  ASSERT_TRUE(h.analyze());
  view.redrawNow();
  EXPECT_NE(rowOf("b"), second);
  rowOf("b")->findChild<QCheckBox*>(QStringLiteral("toggle"))->click();
  // The selection must hold the new id of "b", which is second in the list. A row kept from before
  // would still act on the old id.
  EXPECT_EQ(h.model->selectedIDs(), std::set<Uuid>{h.fakes->scan.candidates[1].id});
}

TEST_F(CleanupWindow, SectionsAsWidgets) {
  CleanupWindowController controller(dependencies());
  controller.show();
  CleanupView& view = *controller.view();
  QWidget& window = *controller.window();
  auto* sections = window.findChild<QTabBar*>(QStringLiteral("sections"));
  ASSERT_TRUE(sections);
  QStringList titles;
  for (int i = 0; i < sections->count(); ++i) titles << sections->tabText(i);
  EXPECT_EQ(titles, (QStringList{"Disk usage", "Disk growth", "Application caches", "Cleanup", "Cloud drive"}));
  {
    // Without a cloud drive to analyse, as on this computer, its section is not offered, and
    // each tab still opens its own section.
    test::ModelHarness driveless;
    // Builds the model without the two functions of the cloud drive, the scan and the eviction.
    driveless.build({"iCloud", "evict"});
    CleanupView alone(CleanupView::Dependencies{driveless.model.get(), {}, "en", nullptr, {}});
    auto* tabs = alone.findChild<QTabBar*>(QStringLiteral("sections"));
    ASSERT_TRUE(tabs);
    QStringList shown;
    for (int i = 0; i < tabs->count(); ++i) shown << tabs->tabText(i);
    EXPECT_EQ(shown, (QStringList{"Disk usage", "Disk growth", "Application caches", "Cleanup"}));
    // Checked in both directions: choosing the tab at index 3 opens the cleanup section, and
    // setting the caches section moves the tab bar to index 2.
    tabs->setCurrentIndex(3);
    EXPECT_EQ(alone.section(), CleanupSection::cleanup);
    alone.setSection(CleanupSection::caches);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // The dependencies as they are made from the real services, to show that on Linux both
    // functions stay empty and the section is left out for that reason.
    const auto real = CleanupModel::Dependencies::of(CleanupService::thisUsersFolders(), std::nullopt,
                                                     ICloudStorageService::live(), ICloudEvictionService::live(),
                                                     std::nullopt, driveless.model->storageMeasurement());
    EXPECT_FALSE(real.iCloudScan || real.evict) << "Linux has no cloud-drive folder";
  }

  // While an analysis runs the disk growth section keeps its screen; the others show progress.
  h.fakes->scanGate.close();
  h.model->analyze();
  view.setSection(CleanupSection::history);
  view.redrawNow();
  EXPECT_TRUE(test::shownTexts(window).contains("Where is disk space going?"));
  view.setSection(CleanupSection::storage);
  view.redrawNow();
  EXPECT_TRUE(test::shownTexts(window).contains(QStringLiteral("Analyzing disk usage and cleanup candidates\u2026")));
  // Set while the scan is held, so the analysis already under way fails once the gate opens.
  h.fakes->scanFails = true;
  h.fakes->scanGate.open();
  // A failed analysis goes back to idle, so the phase tells when it has ended and the text below
  // tells how.
  ASSERT_TRUE(test::waitUntil([&] { return h.model->phase() == Phase::idle; }));
  // The error line stands under every section, the disk growth one too.
  view.setSection(CleanupSection::history);
  view.redrawNow();
  EXPECT_TRUE(test::shownTexts(window).contains("Analysis could not finish. No files were moved."));

  // The application caches start folded and by size each time they come back.
  h.fakes->scanFails = false;
  ASSERT_TRUE(h.analyze());
  view.setSection(CleanupSection::caches);
  // The blocks describe the section as data, and their callbacks stand for the user's clicks. The
  // list is fetched again after each change, because one fetched earlier doesn't show it.
  auto blocks = view.contentBlocks();
  test::find(blocks, "application:")->children[0].toggled(true);
  test::find(blocks, "sortBy")->choose(1);
  blocks = view.contentBlocks();
  EXPECT_TRUE(test::find(blocks, "application:")->children[0].expanded);
  // Leaves the section and comes back: the opened application must be folded again, and the sort
  // choice must go from 1 back to 0.
  view.setSection(CleanupSection::cleanup);
  view.contentBlocks();
  view.setSection(CleanupSection::caches);
  blocks = view.contentBlocks();
  EXPECT_FALSE(test::find(blocks, "application:")->children[0].expanded);
  EXPECT_EQ(test::find(blocks, "sortBy")->chosen, 0);
}

// The footer under the disk growth screen says whether history records, and changes with the
// switch alone, without anything else in the window changing.
TEST_F(CleanupWindow, TheDiskGrowthFooterFollowsTheRecordingSwitch) {
  DiskGrowthSettings history(defaults);
  auto deps = dependencies();
  // An empty widget stands for the history section, so the texts found below can't come from it.
  deps.makeHistorySection = [] { return new QWidget; };
  deps.history = &history;
  CleanupWindowController controller(deps);
  controller.show();
  controller.view()->setSection(CleanupSection::history);
  controller.view()->redrawNow();
  QWidget& window = *controller.window();
  const QString recording = QStringLiteral("History is measured automatically in small steps.");
  const QString paused = QStringLiteral("Recording is paused. Saved history is kept.");
  EXPECT_TRUE(test::shownTexts(window).contains(recording));
  // No redraw is asked for here or after switching back on, so the text changes only if the view
  // follows the setting by itself.
  history.setEnabled(false);
  EXPECT_TRUE(test::waitUntil([&] { return test::shownTexts(window).contains(paused); }));
  EXPECT_FALSE(test::shownTexts(window).contains(recording));
  history.setEnabled(true);
  EXPECT_TRUE(test::waitUntil([&] { return test::shownTexts(window).contains(recording); }));
}

// Builds the feature from factories instead of using the fixture, because the feature makes its
// own measurement, model and window. The harness lends its scheduler and fakes, and stands before
// the feature so that it outlives it.
TEST(CleanupFeatureTest, OpensOneWindowAndTellsWhetherAMoveRuns) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  test::ModelHarness h;
  h.fakes->scan.candidates = {candidate("old-build", 20000)};
  CleanupFeature::Dependencies deps;
  // Counts the calls of the factory: opening twice must still give 1, as the second call finds
  // everything made.
  int measurements = 0;
  deps.measurement = [&] {
    ++measurements;
    StorageMeasurementController::Dependencies m;
    m.worker = std::make_shared<test::ScriptedMeasurement>();
    m.conditions = [] { return StorageMeasurementConditions{}; };
    m.displayAwakeReader = [] { return true; };
    m.systemSleep = std::make_unique<test::FakeScreenWatcher>();
    m.displaySleep = std::make_unique<test::FakeScreenWatcher>();
    m.scheduler = &h.scheduler;
    return m;
  };
  // The functions below take their own copy of this handle, so they reach the same gate and scan
  // as the test does.
  auto fakes = h.fakes;
  deps.analyses = [fakes](StorageMeasurementController& measurement) {
    CleanupModel::Dependencies a;
    a.scan = [fakes](std::stop_token) { return fakes->scan; };
    a.clean = [fakes](const CleanupScan&, const std::set<Uuid>&, std::stop_token stop) {
      // Waits while the gate is closed, which keeps the move running until the test opens it; the
      // stop token is passed along to the wait.
      fakes->moveGate.pass(stop);
      return CleanupResult{};
    };
    a.storageMeasurement = &measurement;
    return a;
  };
  deps.desktop = {[](const std::filesystem::path&) {}, [](const std::filesystem::path&) {}, [] {}};
  deps.defaults = &defaults;
  deps.locale = [] { return std::string("en"); };
  CleanupFeature feature(std::move(deps));
  EXPECT_FALSE(feature.isMoving());
  // Nothing is made ahead: there is no window until the opener is first called, and asking about a
  // move before that is allowed.
  EXPECT_FALSE(feature.window());
  const auto open = feature.opener();
  open();
  open();
  EXPECT_EQ(measurements, 1);
  ASSERT_TRUE(feature.window() && feature.window()->window()->isVisible());
  CleanupModel& model = *feature.model();
  model.analyze();
  ASSERT_TRUE(test::waitUntil([&] { return model.phase() == Phase::ready; }));
  fakes->moveGate.close();
  model.setSelectedIDs({model.scan()->candidates[0].id});
  model.requestConfirmation();
  model.cleanConfirmed();
  // The feature must tell of a move that was started on the model, not through the feature itself.
  EXPECT_TRUE(feature.isMoving());
  fakes->moveGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !feature.isMoving(); }));
}

}  // namespace
}  // namespace vesk
