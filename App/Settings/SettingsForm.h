#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "App/Settings/SettingsTexts.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace vesk {

// The grouped form of a settings tab. Every control is bound to a model: refresh() reads each
// binding again (the tabs call it whenever a model they show changes, whoever changed it) and
// a switch's toggle calls its setter; nothing is cached in the view.
class SettingsForm : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsForm(QWidget* parent = nullptr);

  // A titled group (empty title = none); rows go into the returned layout.
  QVBoxLayout* section(const QString& title);
  QCheckBox* addSwitch(QVBoxLayout* section, const QString& text, std::function<bool()> get,
                       std::function<void(bool)> set, std::function<bool()> enabled = {});
  QLabel* addNote(QVBoxLayout* section, const QString& text, std::function<bool()> visible = {});
  // A line whose text and tone follow the model; hidden while there is none.
  QLabel* addLine(QVBoxLayout* section, std::function<std::optional<SettingsTexts::Line>()> line);
  // Any other binding: runs on every refresh.
  void bind(std::function<void()> update);
  void finish();  // stretch below the last section

  void refresh();

 private:
  QVBoxLayout* layout_;
  std::vector<std::function<void()>> bindings_;
};

// Colours a label for a tone of SettingsTexts.
void applyTone(QLabel* label, SettingsTexts::Tone tone);
// Wraps a tab's content so a tall one scrolls inside the fixed window.
QWidget* scrolling(QWidget* content);

}  // namespace vesk
