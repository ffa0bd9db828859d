#pragma once
#include <QLabel>

namespace vesk {

// A footnote of the settings screens: the text in the caption size and the secondary colour,
// wrapped over as many lines as it needs. Shown as plain text.
class SettingsNote : public QLabel {
  Q_OBJECT
 public:
  explicit SettingsNote(const QString& text, QWidget* parent = nullptr);
};

}  // namespace vesk
