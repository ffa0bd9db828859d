#pragma once
#include <QColor>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "App/Updates/ReleaseNote.h"

class QVBoxLayout;

namespace vesk {

class ReleaseNotesStore;

// The About tab's release notes: a status row while the list is empty (spinner, failure with
// "Try again", or the empty state), one row per visible release, and "Show older versions".
// It loads the store each time it is shown; everything else it reads from the store.
class ReleaseNotesList : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t kInitialCount = 2;
  static constexpr std::size_t kPageSize = 10;
  static constexpr int kRowSpacing = 4;
  static constexpr int kRowPadding = 2;  // above and below each row

  // What runs the list: the running version and build, and the locale of notes and dates.
  struct Running {
    std::string version;
    std::int64_t build = 0;
    std::string locale;
  };

  enum class Status { none, loading, failed, empty };
  // The row above the list, shown only while it is empty. A successful load of an empty list
  // shows the empty state, not a spinner that never ends.
  static Status status(bool hasReleases, bool isLoading, bool hasError);
  // How many releases show: the counter, but always every release newer than the running
  // build and one more.
  static std::size_t visibleCount(const std::vector<ReleaseNote>& releases, std::size_t counter, std::int64_t currentBuild);
  // The counter after "Show older versions".
  static std::size_t nextCounter(std::size_t visible) { return visible + kPageSize; }

  enum class Tag { none, installed, available };
  struct Row {
    std::string version;  // headline, untranslated
    Tag tag = Tag::none;
    std::string tagText;  // caption; secondary when installed, blue when available
    std::string date;     // day, abbreviated month and year; caption, secondary
    std::optional<std::string> notes;  // callout, wrapping
    bool operator==(const Row&) const = default;
  };
  static Row row(const ReleaseNote& release, const Running& running);
  static std::string emptyText();

  ReleaseNotesList(ReleaseNotesStore& store, Running running, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QWidget* statusRow(Status status);
  QWidget* releaseRow(const ReleaseNote& release);

  ReleaseNotesStore& store_;
  Running running_;
  std::size_t counter_ = kInitialCount;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
};

}  // namespace vesk
