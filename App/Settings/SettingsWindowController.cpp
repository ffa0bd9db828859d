#include "App/Settings/SettingsWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Defaults.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"

namespace vesk {

SettingsWindowController::SettingsWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

SettingsWindowController::~SettingsWindowController() {
  if (window_ && window_->isVisible()) rememberOrigin();
  delete window_;
}

void SettingsWindowController::show() {
  if (!window_) window_ = makeWindow();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

QWidget* SettingsWindowController::makeWindow() {
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                          Qt::WindowMinimizeButtonHint);
  window->setObjectName(QStringLiteral("VeskSettings"));
  window->setWindowTitle(QString::fromStdString(localized("Vesk Settings")));
  window->setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("tabs"));
  layout->addWidget(tabs);
  for (const auto& page : deps_.pages)
    tabs->addTab(page.make(), symbol(page.symbol), QString::fromStdString(localized(page.title)));
  // A tab may act each time it comes into view.
  QObject::connect(tabs, &QTabWidget::currentChanged, window, [this](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < deps_.pages.size() && deps_.pages[index].shown)
      deps_.pages[index].shown();
  });
  tabs->tabBar()->setFocus();
  const auto stored = deps_.defaults ? deps_.defaults->value(kOriginKey) : std::nullopt;
  std::optional<QPoint> origin;
  if (stored && stored->is_array() && stored->size() == 2 && (*stored)[0].is_number_integer() &&
      (*stored)[1].is_number_integer())
    origin = QPoint((*stored)[0].get<int>(), (*stored)[1].get<int>());
  // A place remembered on a screen that is gone would hide the window.
  if (origin && QApplication::screenAt(*origin + QPoint(kWidth / 2, 10))) {
    window->move(*origin);
  } else if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  window->installEventFilter(this);
  return window;
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Hide) rememberOrigin();
  return QObject::eventFilter(watched, event);
}

void SettingsWindowController::rememberOrigin() {
  if (!deps_.defaults) return;
  const QPoint origin = window_->pos();
  try {
    deps_.defaults->set(kOriginKey, nlohmann::json::array({origin.x(), origin.y()}));
  } catch (const std::exception&) {
    // The next start centres the window again.
  }
}

}  // namespace vesk
