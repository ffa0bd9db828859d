// The one uninstaller window: its frame, what closing does to the running work, the question
// before a removal, plain texts from the disk, and the window over this machine's engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "App/Uninstall/UninstallFeature.h"
#include "Core/Cleanup/MoveLock.h"
#include "App/Uninstall/UninstallView.h"
#include "App/Uninstall/UninstallWindowController.h"
#include "Platform/Defaults.h"
#include "Platform/Paths.h"
#include "tests/App/Uninstall/UninstallModelHarness.h"
#include "tests/support/ApplicationBundles.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Phase = UninstallModel::Phase;

QStringList shown(QWidget& window) { return test::shownTexts(window); }

// The feature over `model`'s work, its window opened and its first scan done.
UninstallFeature::Dependencies featureOver(std::function<UninstallModel::Dependencies()> model, Defaults& defaults) {
  // The desktop calls do nothing, so no test opens a file manager or a browser. The feature gets
  // `defaults` as a pointer, which is why the tests create it before the feature.
  return {std::move(model), {[](const fs::path&) {}, [] {}, [](const QUrl&) {}}, &defaults, [] { return std::string("en"); }};
}

// The model belongs to the feature and not to the harness, so the end of its scan is found by
// polling the phase. The result is false if `ready` is not reached in time.
bool openAndScan(UninstallFeature& feature) {
  feature.opener()();
  return test::waitUntil([&] { return feature.model()->phase() == UninstallModel::Phase::ready; });
}

// Visibility is judged relative to `root`, so a button counts even if the window itself is hidden,
// while one on a hidden page does not. The window keeps ownership; null means that no such button
// is on show.
QPushButton* button(QWidget& root, const QString& text) {
  for (auto* each : root.findChildren<QPushButton*>())
    if (each->text() == text && each->isVisibleTo(&root)) return each;
  return nullptr;
}

// `home` must be declared before `defaults`, whose file lies inside it. Window frames are thus
// stored in a temporary folder and not in the user's own settings.
class UninstallWindow : public ::testing::Test {
 protected:
  UninstallWindowController::Dependencies dependencies(UninstallModel* model = nullptr) {
    UninstallDesktop desktop{[](const fs::path&) {}, [] {}, [](const QUrl&) {}};
    return {model ? model : h.model.get(), desktop, &defaults, "en"};
  }
  // Shows the window and waits for its first scan to be drawn.
  std::unique_ptr<UninstallWindowController> shownWindow() {
    // Showing starts the scan, and the explicit redraw brings the widgets up to date without
    // waiting for a scheduled one. EXPECT is used because ASSERT needs a function that returns
    // void.
    auto controller = std::make_unique<UninstallWindowController>(dependencies());
    controller->show();
    EXPECT_TRUE(h.settle());
    controller->view()->redrawNow();
    return controller;
  }

  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  test::UninstallHarness h;
};

TEST_F(UninstallWindow, OneWindowAtItsFirstFrameThenWhereTheUserLeftIt) {
  auto controller = shownWindow();
  QWidget* window = controller->window();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Uninstall applications"));
  EXPECT_EQ(window->size(), QSize(800, 700));
  EXPECT_EQ(window->minimumSize(), QSize(640, 480));
  EXPECT_EQ(h.engine->scans, 1);
  controller->show();
  EXPECT_EQ(controller->window(), window);
  EXPECT_EQ(h.engine->scans, 1);  // the list is kept; "Refresh applications" scans again

  // The new size lies above the minimum of 640 by 480, so it is not adjusted and can be compared
  // exactly.
  window->resize(700, 520);
  window->close();
  EXPECT_FALSE(window->isVisible());
  controller->show();
  EXPECT_EQ(controller->window(), window);
  EXPECT_EQ(window->size(), QSize(700, 520));
  window->close();
  // The first controller is gone before the second is made, so the size can reach the new window
  // only through `defaults`.
  controller.reset();
  // A restart opens at the kept frame.
  UninstallWindowController next(dependencies());
  next.show();
  EXPECT_EQ(next.window()->size(), QSize(700, 520));
  const auto stored = defaults.value(UninstallWindowController::kFrameKey);
  ASSERT_TRUE(stored && stored->is_array());
}

// The feature's window refuses to close, and the app to quit, while a removal runs.
TEST_F(UninstallWindow, ARunningRemovalHoldsTheWindowAndTheApp) {
  const auto engine = h.engine;
  // The lambda shares the engine with the test, so the gates used below act on the feature's own
  // model.
  UninstallFeature feature(featureOver([engine] { return test::fakeDependencies(engine); }, defaults));
  EXPECT_FALSE(feature.isRemoving());
  ASSERT_TRUE(openAndScan(feature));
  UninstallModel& model = *feature.model();
  model.prepare(engine->foo);
  ASSERT_TRUE(test::waitUntil([&] { return model.plan().has_value(); }));
  model.requestConfirmation();
  // Closed before the removal begins, so that the removal is certainly still running when the
  // window is asked to close.
  engine->removalGate.close();
  model.removeConfirmed();
  EXPECT_TRUE(feature.isRemoving());
  QWidget* window = feature.window()->window();
  // Qt's `close()` returns false when the window ignores the close event, and the window then
  // stays visible.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  engine->removalGate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !model.isBusy(); }));
  EXPECT_FALSE(feature.isRemoving());
  EXPECT_TRUE(window->close());
  feature.opener()();
  EXPECT_EQ(feature.window()->window(), window);
  EXPECT_TRUE(model.result());  // closing keeps the result
}

TEST_F(UninstallWindow, ClosingDuringAPreviewCancelsItAndTheListComesBack) {
  auto controller = shownWindow();
  h.engine->previewGate.close();
  h.model->prepare(h.engine->foo);
  // Waits until the preview has really reached the gate, so that closing the window interrupts
  // running work and not work that has yet to begin.
  ASSERT_TRUE(test::waitUntil([&] { return h.engine->previewGate.waiting() > 0; }));
  EXPECT_TRUE(controller->window()->close());
  EXPECT_EQ(h.model->phase(), Phase::ready);
  EXPECT_FALSE(h.model->plan());
  // The cancelled preview may finish only now. The checks after it show that the list remains on
  // screen all the same.
  h.engine->previewGate.open();
  controller->show();
  controller->view()->redrawNow();
  EXPECT_TRUE(controller->view()->searchField()->isVisible());
  EXPECT_TRUE(button(*controller->window(), QStringLiteral("Refresh applications")));
  EXPECT_EQ(controller->window()->findChildren<QPushButton*>(QStringLiteral("inspect")).size(), 2);
}

TEST_F(UninstallWindow, TheQuestionBeforeARemoval) {
  auto controller = shownWindow();
  UninstallView& view = *controller->view();
  h.model->prepare(h.engine->foo);
  ASSERT_TRUE(h.settle());
  view.redrawNow();
  button(*controller->window(), QStringLiteral("Uninstall Selected\u2026"))->click();
  // The click only puts the question into the model; the box appears when the view is drawn.
  view.redrawNow();
  ASSERT_TRUE(view.confirmationBox());
  EXPECT_EQ(view.confirmationBox()->text(), QStringLiteral("Move the selected application and local data to Trash?"));
  EXPECT_TRUE(view.confirmationBox()->informativeText().startsWith(QStringLiteral("Selected settings")));

  // Cancel leaves nothing behind; the next request asks again.
  view.confirmationBox()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
  EXPECT_FALSE(h.model->confirmation());
  // The model forgets the question at once, but the box may go a little later, so its end is
  // waited for.
  ASSERT_TRUE(test::waitUntil([&] { return view.confirmationBox() == nullptr; }));
  h.model->requestConfirmation();
  ASSERT_TRUE(test::waitUntil([&] { return view.confirmationBox() != nullptr; }));
  // A change of the selection withdraws the question.
  h.model->setSelected(h.planItem(1).id, true);
  ASSERT_TRUE(test::waitUntil([&] { return view.confirmationBox() == nullptr; }));

  h.model->requestConfirmation();
  ASSERT_TRUE(test::waitUntil([&] { return view.confirmationBox() != nullptr; }));
  // The question is copied before the click, because the model need not keep it once it is
  // answered. The copy is then compared with what the engine received.
  const auto asked = h.model->confirmation();
  view.confirmationBox()->findChild<QAbstractButton*>(QStringLiteral("confirm"))->click();
  ASSERT_TRUE(h.settle());
  ASSERT_EQ(h.engine->removals.size(), 1u);
  EXPECT_EQ(h.engine->removals[0].first, asked->selectedIDs);
  view.redrawNow();
  EXPECT_TRUE(shown(*controller->window()).contains(QStringLiteral("Uninstall result")));
  EXPECT_TRUE(button(*controller->window(), QStringLiteral("Application list")));
}

// Names, versions, paths, reasons and notices come from the disk: shown as they are, never as markup.
TEST_F(UninstallWindow, TextsFromTheDiskAreNeverMarkup) {
  const std::string marked = "<b>bold</b> &amp; <img src=x>";
  h.engine->foo = test::application(marked, "com.example.foo");
  h.engine->foo.version = "<i>2</i>";
  // The inventory holds its own copies, so it is filled after `foo` has been changed. All of this
  // must precede `shownWindow()`, which runs the scan.
  h.engine->inventory->applications = {h.engine->foo};
  auto plan = test::fooPlan(h.engine->foo);
  plan.notices = {"<u>notice</u>"};
  plan.items[4].reason = "<a href=x>reason</a>";
  h.engine->preview = plan;
  auto controller = shownWindow();
  UninstallView& view = *controller->view();
  // By default a QLabel guesses the format from its text and would treat these strings as rich
  // text, so every label must be set to plain text, whatever it happens to show.
  const auto plainEverywhere = [&] {
    view.redrawNow();
    for (auto* label : controller->window()->findChildren<QLabel*>())
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  };
  plainEverywhere();
  EXPECT_TRUE(shown(*controller->window()).contains(QString::fromStdString(marked)));
  EXPECT_TRUE(shown(*controller->window()).contains(QStringLiteral("<i>2</i>")));
  h.model->prepare(h.engine->foo);
  ASSERT_TRUE(h.settle());
  // The review brings labels of its own, so the check is repeated after the screen has changed.
  plainEverywhere();
  for (const char* text : {"<u>notice</u>", "<a href=x>reason</a>"})
    EXPECT_TRUE(shown(*controller->window()).contains(QString::fromLatin1(text))) << text;
}

// The window over this machine's engine in a home of its own: an ordinary Linux home has no
// application bundles; a bundle put in ~/Applications is listed and refused at its inspection,
// hostile ones are refused without a crash or a hang, and nothing reaches the Trash.
TEST(UninstallLiveWindow, FindsNothingOrRefusesAndNothingMoves) {
  test::TempHome home;
  // A QApplication must exist before the first widget is created.
  test::qtApp();
  Defaults defaults{home.root() / "defaults.json"};
  UninstallFeature feature(featureOver(
      [] {
        return UninstallModel::Dependencies::forThisMachine(std::make_shared<MoveLock>(),
                                                            std::make_shared<SystemClock>());
      },
      defaults));
  ASSERT_TRUE(openAndScan(feature));
  UninstallModel& model = *feature.model();
  QWidget& window = *feature.window()->window();
  feature.window()->view()->redrawNow();
  EXPECT_TRUE(shown(window).contains(QStringLiteral("No matching applications found.")));

  // `canonical` resolves links in the path of the temporary home, so the bundles are written under
  // its real location.
  const fs::path applications = fs::canonical(home.home()) / "Applications";
  test::writeText(applications / "Foo.app/Contents/Info.plist", test::applicationPlist("com.example.foo", "Foo"));
  test::writeText(applications / "Deep.app/Contents/Info.plist", test::deeplyNestedPlist(30000));
  test::writeText(applications / "Cycle.app/Contents/Info.plist", test::selfContainingBinaryPlist());
  test::writeText(applications / "Huge.app/Contents/Info.plist",
                  test::applicationPlist("com.example." + std::string(600 * 1024, 'a')));
  // A plain file and no bundle: it is neither listed nor counted as rejected. Of the four bundles
  // above, Foo is listed and the other three give one notice each.
  test::writeText(applications / "Tool.AppImage", "ELF");
  {
    // Endless nesting or a plist that contains itself could keep a reader busy for ever; the guard
    // covers the click and the wait.
    const test::HangGuard guard("a scan of hostile bundles");
    button(window, QStringLiteral("Refresh applications"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return model.phase() == Phase::ready; }));
  }
  ASSERT_EQ(model.inventory()->applications.size(), 1u);
  EXPECT_EQ(model.inventory()->notices, std::vector<std::string>(3, "Application metadata was rejected."));
  feature.window()->view()->redrawNow();
  const QStringList texts = shown(window);
  EXPECT_TRUE(texts.contains(QStringLiteral("Foo")));
  EXPECT_TRUE(texts.contains(QStringLiteral("The application list is incomplete. Some locations could not be checked.")));

  // Foo is the only application listed, so the first button of this name is its own.
  window.findChild<QPushButton*>(QStringLiteral("inspect"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return model.phase() == Phase::ready; }));
  // A refused inspection ends in `ready` with an error and without a plan, so the list stays and
  // shows the reason.
  EXPECT_FALSE(model.plan());
  EXPECT_EQ(model.error(), "This location cannot be safely removed by Vesk.");
  feature.window()->view()->redrawNow();
  EXPECT_TRUE(shown(window).contains(QStringLiteral("This location cannot be safely removed by Vesk.")));
  EXPECT_TRUE(fs::exists(applications / "Foo.app/Contents/Info.plist"));
  const fs::path trash = Paths::dataHome() / "Trash/files";
  // The Trash folder may never have been created. That is tested first, because `is_empty` throws
  // for a missing path.
  EXPECT_TRUE(!fs::exists(trash) || fs::is_empty(trash));
}

}  // namespace
}  // namespace vesk
