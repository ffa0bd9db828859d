/*
 * Shows the release notes held by the store as a column of rows, with a status row while there are
 * none and a link that reveals older releases. Coming into view asks the store to load, and the
 * store's signals lead to rebuild(), which replaces the whole body from what the store then holds.
 * The static functions decide what to show, and the row builders turn that into widgets.
 */
#include "App/Updates/ReleaseNotesList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "App/System/Detail/TopProcessesSection.h"
#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateLabels.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/WidgetSwap.h"
#include "Shared/Style/DetailStyle.h"

namespace vesk {

// Releases outrank the rest: a reload or a failed reload leaves the list already shown without a
// status row. With no releases, a running load hides an earlier error.
ReleaseNotesList::Status ReleaseNotesList::status(bool hasReleases, bool isLoading, bool hasError) {
  if (hasReleases) return Status::none;
  if (isLoading) return Status::loading;
  return hasError ? Status::failed : Status::empty;
}

std::size_t ReleaseNotesList::visibleCount(const std::vector<ReleaseNote>& releases, std::size_t counter,
                                           std::int64_t currentBuild) {
  const auto newer = static_cast<std::size_t>(std::count_if(
      releases.begin(), releases.end(), [&](const ReleaseNote& release) { return release.build > currentBuild; }));
  // Shows the newer releases and one more, or `counter` rows if that is more. For builds 12, 11,
  // 10 and 9 with 10 running and a counter of 1, newer is 2, so three rows show, down to the
  // running build. The outer min keeps a large counter within the list and gives 0 for an empty
  // one.
  return std::min(releases.size(), std::max(counter, newer + 1));
}

ReleaseNotesList::Row ReleaseNotesList::row(const ReleaseNote& release, const Running& running) {
  Row row;
  row.version = release.version;
  // The version is compared before the build, so a release with the running version counts as
  // installed even if its build number is higher. Older releases get no tag.
  if (release.version == running.version) {
    row.tag = Tag::installed;
    row.tagText = localized("Installed");
  } else if (release.build > running.build) {
    row.tag = Tag::available;
    row.tagText = localized("Available");
  }
  row.date = LocaleFormat::dateTime(release.publishedAt, "yMMMd", running.locale);
  row.notes = release.notesFor(running.locale);
  return row;
}

std::string ReleaseNotesList::emptyText() { return localized("No release notes yet."); }

ReleaseNotesList::ReleaseNotesList(ReleaseNotesStore& store, Running running, QWidget* parent)
    : QWidget(parent), store_(store), running_(std::move(running)) {
  setObjectName(QStringLiteral("releaseNotes"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  for (auto signal : {&ReleaseNotesStore::releasesChanged, &ReleaseNotesStore::loadingChanged,
                      &ReleaseNotesStore::errorChanged})
    connect(&store_, signal, this, &ReleaseNotesList::rebuild);
  // Draws what the store already holds, as no signal may come before the list is shown.
  rebuild();
}

void ReleaseNotesList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  store_.load();  // each time the list comes into view; nothing while a load runs
}

// Both row builders parent their widgets to body_, so the new body has to be in place before they
// are called.
void ReleaseNotesList::rebuild() {
  WidgetSwap::retire(*column_, body_);
  body_ = new QWidget(this);
  auto* layout = new QVBoxLayout(body_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const auto& releases = store_.releases();
  const Status shown = status(!releases.empty(), store_.isLoading(), store_.error().has_value());
  if (shown != Status::none) layout->addWidget(statusRow(shown));
  const std::size_t visible = visibleCount(releases, counter_, running_.build);
  for (std::size_t i = 0; i < visible; ++i) layout->addWidget(releaseRow(releases[i]));
  if (visible < releases.size()) {
    auto* older = new QPushButton(QString::fromStdString(localized("Show older versions")), body_);
    older->setObjectName(QStringLiteral("showOlder"));
    // A link: no frame, flush with the rows.
    older->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
    older->setCursor(Qt::PointingHandCursor);
    connect(older, &QPushButton::clicked, this, [this, visible] {
      // Counts on from the rows on screen and not from counter_, which can be lower. With counter_
      // at 1 but three rows visible, stepping from 1 could leave the list as it was.
      counter_ = nextCounter(visible);
      MainThread::post(this, [this] { rebuild(); });  // the button is inside what is rebuilt
    });
    layout->addWidget(older, 0, Qt::AlignLeft);
  }
  column_->addWidget(body_);
}

QWidget* ReleaseNotesList::statusRow(Status status) {
  auto* row = new QWidget(body_);
  row->setObjectName(QStringLiteral("status"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  if (status == Status::loading) {
    layout->addWidget(new Spinner(16, row));
    layout->addStretch(1);
    return row;
  }
  // Status::failed is chosen only when the store has an error, so the dereference holds.
  const std::string text = status == Status::failed ? *store_.error() : emptyText();
  auto* message = DetailStyle::plainLabel(QString::fromStdString(text), font(), UpdateLabels::secondary(this), true);
  message->setObjectName(QStringLiteral("message"));
  layout->addWidget(message, 1, Qt::AlignVCenter);
  if (status == Status::failed) {
    auto* retry = new QPushButton(QString::fromStdString(localized("Try again")), row);
    retry->setObjectName(QStringLiteral("tryAgain"));
    // load() can signal a change that rebuilds the list and retires this very button, so it is
    // posted to run after the click handler has returned.
    connect(retry, &QPushButton::clicked, this, [store = &store_] {
      MainThread::post(store, [store] { store->load(); });
    });
    layout->addWidget(retry, 0, Qt::AlignVCenter);
  }
  return row;
}

QWidget* ReleaseNotesList::releaseRow(const ReleaseNote& release) {
  const Row shown = row(release, running_);
  auto* item = new QWidget(body_);
  // Named after the build, which identifies a release: build 42 becomes "release.42".
  item->setObjectName(QStringLiteral("release.") + QString::number(release.build));
  auto* lines = new QVBoxLayout(item);
  lines->setContentsMargins(0, kRowPadding, 0, kRowPadding);
  lines->setSpacing(kRowSpacing);
  // Bottom-aligned: Qt's box layouts do not align on the first baseline, and the fonts' descents
  // differ by a pixel at most.
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(DetailStyle::plainLabel(QString::fromStdString(shown.version), DetailStyle::headline()), 0,
                    Qt::AlignBottom);
  if (shown.tag != Tag::none) {
    const QColor colour = shown.tag == Tag::available ? SystemColors::blue() : UpdateLabels::secondary(this);
    auto* tag = DetailStyle::plainLabel(QString::fromStdString(shown.tagText), DetailStyle::caption(), colour);
    tag->setObjectName(QStringLiteral("tag"));
    header->addWidget(tag, 0, Qt::AlignBottom);
  }
  // The stretch keeps version and tag on the left and pushes the date to the right edge.
  header->addStretch(1);
  header->addWidget(DetailStyle::plainLabel(QString::fromStdString(shown.date), DetailStyle::caption(),
                                            UpdateLabels::secondary(this)),
                    0, Qt::AlignBottom);
  lines->addLayout(header);
  // Without notes for the locale the row is just its header line.
  if (shown.notes) {
    auto* notes = DetailStyle::plainLabel(QString::fromStdString(*shown.notes), DetailStyle::callout(), std::nullopt, true);
    notes->setObjectName(QStringLiteral("notes"));
    lines->addWidget(notes);
  }
  return item;
}

}  // namespace vesk
