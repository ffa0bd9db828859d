#include "App/OverviewPopover.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/AppController.h"
#include "Core/Usage/ProviderSetup.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

QString localizedText(const char* english) { return QString::fromStdString(localized(english)); }

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: palette(mid);"));
  return line;
}

QLabel* plainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);  // outside text never becomes markup
  label->setWordWrap(true);
  return label;
}

void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    if (item->layout()) clear(item->layout());
    delete item;
  }
}

}  // namespace

std::vector<OverviewPopover::Section> OverviewPopover::sections(const State& state) {
  if (state.update == UpdateState::required) return {Section::title, Section::updateRequired, Section::appButtons};
  std::vector<Section> result{Section::title};
  if (state.update == UpdateState::available) result.push_back(Section::updateAvailable);
  result.push_back(state.hasUsage ? Section::usage : Section::waitingForData);
  if (state.tracksSessions && state.codexHooksNeedApproval) result.push_back(Section::codexHooksHint);
  result.push_back(Section::appButtons);
  return result;
}

OverviewPopover::OverviewPopover(AppController& controller, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), controller_(controller),
      openSettings_(std::move(openSettings)), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("VeskOverview"));
  setWindowTitle(QStringLiteral("Vesk"));
  column_->setContentsMargins(14, 14, 14, 14);
  column_->setSpacing(12);
  setFixedWidth(kWidth);
  rebuild();
  for (auto signal : {&AppController::snapshotChanged, &AppController::refreshingChanged,
                      &AppController::agentStateChanged, &AppController::updateStateChanged})
    connect(&controller_, signal, this, &OverviewPopover::rebuild, Qt::QueuedConnection);
}

void OverviewPopover::rebuild() {
  clear(column_);
  const auto& snapshot = controller_.snapshot();
  const State state{controller_.updateState(), snapshot && !snapshot->providers.empty(),
                    controller_.tracksSessions(), controller_.codexHooksNeedApproval()};
  const auto shown = sections(state);
  for (size_t i = 0; i < shown.size(); ++i) {
    // Dividers follow the title, the update areas and the usage.
    if (i > 0 && shown[i] == Section::appButtons && shown[i - 1] != Section::codexHooksHint) column_->addWidget(divider());
    if (i > 0 && shown[i] == Section::codexHooksHint) column_->addWidget(divider());
    switch (shown[i]) {
      case Section::title: {
        auto* row = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("✦ Vesk"));
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        row->addWidget(title);
        row->addStretch();
        auto* refresh = new QToolButton;
        refresh->setText(QStringLiteral("⟳"));
        refresh->setAutoRaise(true);
        refresh->setToolTip(localizedText("Refresh"));
        refresh->setAccessibleName(localizedText("Refresh"));
        refresh->setEnabled(!controller_.isRefreshing());
        QPointer<AppController> controller(&controller_);
        connect(refresh, &QToolButton::clicked, this, [controller] { if (controller) controller->refresh(); });
        row->addWidget(refresh);
        column_->addLayout(row);
        column_->addWidget(divider());
        break;
      }
      case Section::updateRequired:
      case Section::updateAvailable:
        // The update views join with the update checker.
        break;
      case Section::waitingForData: {
        auto* waiting = new QLabel(QStringLiteral("⌛\n") + localizedText("Waiting for data"));
        waiting->setAlignment(Qt::AlignCenter);
        waiting->setMinimumHeight(64);
        column_->addWidget(waiting);
        break;
      }
      case Section::usage: {
        auto* blocks = new QVBoxLayout;
        blocks->setSpacing(14);
        for (const auto& usage : snapshot->providers) {
          auto* block = new QVBoxLayout;
          block->setSpacing(6);
          auto* name = plainLabel(QString::fromUtf8(displayName(usage.provider).data(),
                                                     static_cast<int>(displayName(usage.provider).size())) +
                                  (usage.plan ? QStringLiteral(" · ") + QString::fromStdString(*usage.plan) : QString()));
          QFont bold = name->font();
          bold.setBold(true);
          name->setFont(bold);
          block->addWidget(name);
          for (const auto& window : usage.windows)
            block->addWidget(plainLabel(QString::fromStdString(window.label()) + QStringLiteral(": ") +
                                        QString::number(std::llround(window.usedPercent)) + QStringLiteral("%")));
          if (usage.error) block->addWidget(plainLabel(QString::fromStdString(*usage.error)));
          if (usage.setup && !usage.windows.empty())
            block->addWidget(plainLabel(QStringLiteral("ⓘ ") + QString::fromStdString(message(*usage.setup))));
          blocks->addLayout(block);
        }
        column_->addLayout(blocks);
        break;
      }
      case Section::codexHooksHint: {
        auto* hint = plainLabel(localizedText("Codex hooks need approval: run codex, type /hooks and trust the vesk-hook "
                                   "entries, then restart the Codex app."));
        hint->setStyleSheet(QStringLiteral("color: #FF9500;"));
        column_->addWidget(hint);
        break;
      }
      case Section::appButtons: {
        auto* row = new QHBoxLayout;
        auto* settings = new QPushButton(localizedText("Settings…"));
        settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
        settings->setEnabled(static_cast<bool>(openSettings_));
        connect(settings, &QPushButton::clicked, this, [this] { if (openSettings_) openSettings_(); });
        auto* quit = new QPushButton(localizedText("Quit"));
        quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
        connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
        row->addWidget(settings);
        row->addStretch();
        row->addWidget(quit);
        column_->addLayout(row);
        break;
      }
    }
  }
  adjustSize();
}

}  // namespace vesk
