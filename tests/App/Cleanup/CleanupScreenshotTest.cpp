// The real cleanup window over this machine's services in a throw-away home: a browser cache,
// user folders and an old temporary item. Each section is drawn offscreen and kept as a picture
// in <build>/screenshots/cleanup for a look; the test checks what each one says.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>

#include "App/Cleanup/CleanupView.h"
#include "App/Cleanup/CleanupWindowController.h"
#include "Platform/Defaults.h"
#include "tests/App/FileLists/BlockSearch.h"
#include "tests/App/Cleanup/CleanupHarness.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Phase = CleanupModel::Phase;

// Pixels that differ from the top-left one: something was drawn.
int drawn(const QImage& image) {
  // Looks at one pixel in sixteen, every fourth across and every fourth down, so the result
  // measures how much was drawn and is no exact count. An 800 by 1000 picture gives 200 x 250 =
  // 50000 samples, and the caller wants more than 2000 of them to differ.
  int count = 0;
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) count += image.pixel(x, y) != background;
  return count;
}

TEST(CleanupScreenshots, EverySectionOfTheRealWindow) {
  test::TempHome home;
  // Links in the temporary path are resolved first, because paths are compared below as whole
  // values and as shown text.
  const fs::path root = fs::canonical(home.root());
  const fs::path shots = fs::path(VESK_BINARY_DIR) / "screenshots" / "cleanup";
  fs::create_directories(shots);
  for (int i = 0; i < 6; ++i)
    test::writeText(root / ("cache/google-chrome/Default/Cache/data_" + std::to_string(i)), std::string(600000, 'c'));
  test::writeText(root / "cache/google-chrome/Default/Code Cache/js/index", std::string(90000, 'j'));
  test::writeText(root / "home/Downloads/report 2024.pdf", std::string(250000, 'd'));
  test::writeText(root / "home/Documents/notes.txt", "notes");
  test::writeText(root / "tmp/old-build/output.bin", std::string(20000, 'o'));
  test::writeText(root / "tmp/log9.tmp", std::string(5000, 'l'));
  test::writeText(root / "tmp/log10.tmp", std::string(5000, 'l'));

  test::ModelHarness h;  // its measurement controller, on a manual scheduler
  CleanupService engine = CleanupService::forThisMachine(std::make_shared<MoveLock>());
  // The fields from here on are replaced before the model's dependencies are made from the engine,
  // so its temporary folder is the one filled above.
  engine.temporary = root / "tmp";
  engine.sharedTemporary = std::nullopt;
  engine.anchors.push_back(root / "tmp");
  // Moves the engine's clock 744 hours ahead: items written a moment ago look 31 days old to it.
  engine.clock = [] { return std::chrono::system_clock::now() + std::chrono::hours(24 * 31); };
  // A filled optional with an empty set says the lookup worked and found nothing open; an empty
  // optional would be no answer.
  engine.openFiles = [](std::stop_token) {
    return std::optional<CleanupService::Identities>(CleanupService::Identities{});
  };
  engine.cacheApplicationIsRunning = [](const std::vector<std::string>&) { return false; };
  engine.trash = std::make_shared<test::FakeTrash>(root / "Trash");
  CleanupModel model(CleanupModel::Dependencies::of(engine, StorageOverviewService::live(),
                                                    ICloudStorageService::live(), ICloudEvictionService::live(),
                                                    ApplicationCacheOverviewService::live(), *h.measurement));
  Defaults defaults(root / "defaults.json");
  // Locals are destroyed in reverse order, so the controller goes before the defaults and the
  // model it was given pointers to. Keep it declared after them. Its three desktop callbacks do
  // nothing.
  CleanupWindowController controller(
      {&model, {[](const fs::path&) {}, [](const fs::path&) {}, [] {}}, &defaults, "en", nullptr, nullptr});
  controller.show();
  QWidget& window = *controller.window();
  window.resize(800, 1000);  // taller than the first frame, so a picture holds a whole section
  CleanupView& view = *controller.view();

  // The order matters: redraw, let the posted layout events run, then grab, or the picture could
  // show an unfinished layout. The texts shown in the window are returned, so a caller can check
  // the words that belong to the picture.
  const auto shoot = [&](const char* name) {
    view.redrawNow();
    EXPECT_TRUE(test::processPostedEvents());  // the layouts the redraw asked for
    const QImage image = window.grab().toImage();
    image.save(QString::fromStdString((shots / (std::string(name) + ".png")).string()));
    EXPECT_GT(drawn(image), 2000) << name;
    return test::shownTexts(window);
  };

  view.setSection(CleanupSection::cleanup);
  EXPECT_TRUE(
      shoot("0-introduction").contains("Analyze first. Review the paths, select items, then confirm the move."));
  model.analyze();
  // Leaving the scanning phase can also mean failure, so the next line insists on ready and prints
  // the model's error if it has one.
  ASSERT_TRUE(test::waitUntil([&] { return model.phase() != Phase::scanning; }, std::chrono::seconds(60)));
  ASSERT_EQ(model.phase(), Phase::ready) << model.error().value_or("");

  view.setSection(CleanupSection::storage);
  auto texts = shoot("1-disk-usage");
  EXPECT_TRUE(texts.contains("Selected locations"));
  EXPECT_TRUE(texts.contains(QString::fromStdString((root / "home/Downloads").string())));

  view.setSection(CleanupSection::history);
  EXPECT_TRUE(shoot("2-disk-growth").contains("Where is disk space going?"));

  view.setSection(CleanupSection::caches);
  // The vector must outlive the use of chrome, which points into it.
  const auto caches = view.contentBlocks();
  const CleanupBlock* chrome = test::find(caches, "application:Google Chrome");
  ASSERT_TRUE(chrome) << ::testing::PrintToString(test::texts(caches));
  // The first child is the card's disclosure. It is unfolded before the shot, and the redraw
  // inside shoot picks the change up.
  chrome->children[0].toggled(true);
  texts = shoot("3-application-caches");
  EXPECT_TRUE(texts.contains("Google Chrome"));

  view.setSection(CleanupSection::cleanup);
  ASSERT_TRUE(model.scan());
  // Chosen by exact path, so the two log files stay out of the move. The ids come from this scan's
  // candidates.
  std::set<Uuid> chosen;
  for (const auto& c : model.scan()->candidates)
    if (c.url == root / "tmp/old-build") chosen.insert(c.id);
  ASSERT_EQ(chosen.size(), 1u) << ::testing::PrintToString(model.scan()->notices);
  model.setSelectedIDs(chosen);
  texts = shoot("4-cleanup-preview");
  EXPECT_TRUE(texts.contains("Estimated data size"));
  EXPECT_TRUE(texts.contains("old-build"));

  model.requestConfirmation();
  // The redraw brings up the question for the pending confirmation, so it has to come before the
  // question is asked for.
  view.redrawNow();
  ASSERT_TRUE(view.question());
  ASSERT_TRUE(test::processPostedEvents());
  view.question()->grab().toImage().save(QString::fromStdString((shots / "5-question.png").string()));
  // Confirms on the model itself; the question's own button is not pressed here.
  model.cleanConfirmed();
  ASSERT_TRUE(test::waitUntil([&] { return model.phase() == Phase::finished; }, std::chrono::seconds(30)));
  texts = shoot("6-cleanup-result");
  EXPECT_TRUE(texts.contains("Cleanup result"));
  EXPECT_FALSE(fs::exists(root / "tmp/old-build"));

  // This machine has no cloud-drive folder: the window offers no section for one.
  auto* sections = window.findChild<QTabBar*>(QStringLiteral("sections"));
  ASSERT_TRUE(sections);
  for (int i = 0; i < sections->count(); ++i) EXPECT_NE(sections->tabText(i), QStringLiteral("Cloud drive"));
  EXPECT_FALSE(model.hasCloudDrive());

  view.setSection(CleanupSection::storage);
  model.startStorageMeasurement("downloads");
  // Waits for a first counted entry, so the picture shows a measurement under way.
  ASSERT_TRUE(test::waitUntil([&] { return h.measurement->scannedEntries() > 0; }));
  EXPECT_TRUE(shoot("8-measuring").contains("Measuring folder: Downloads"));
  window.hide();
}

}  // namespace
}  // namespace vesk
