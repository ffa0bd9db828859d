/*
 * Lays out titled groups of settings rows and keeps them in step with the values behind them. The
 * add functions create a widget and, where the row can change, store an update function in
 * bindings_, which refresh runs in the order added. A click calls the setter and a refresh calls
 * the getter, so switches and lines show no real value until the first refresh. The updates hold
 * raw widget pointers, so rows have to live as long as the form.
 */
#include "App/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "App/Settings/SettingsNote.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"

namespace vesk {

SettingsForm::SettingsForm(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(20, 20, 20, 20);
  layout_->setSpacing(12);
}

QVBoxLayout* SettingsForm::section(const QString& title) {
  auto* box = new QGroupBox(title, this);
  auto* rows = new QVBoxLayout(box);
  rows->setSpacing(6);
  layout_->addWidget(box);
  return rows;
}

QCheckBox* SettingsForm::addSwitch(QVBoxLayout* section, const QString& text, std::function<bool()> get,
                                   std::function<void(bool)> set, std::function<bool()> enabled) {
  auto* box = new QCheckBox(text);
  section->addWidget(box);
  connect(box, &QCheckBox::toggled, this, [set = std::move(set)](bool on) { set(on); });
  bindings_.push_back([box, get = std::move(get), enabled = std::move(enabled)] {
    // Without the blocker setChecked would emit toggled, and a mere refresh would write the value
    // back through set.
    const QSignalBlocker quiet(box);
    box->setChecked(get());
    if (enabled) box->setEnabled(enabled());
  });
  return box;
}

QLabel* SettingsForm::addNote(QVBoxLayout* section, const QString& text, std::function<bool()> visible) {
  auto* note = new SettingsNote(text);
  section->addWidget(note);
  if (visible) bindings_.push_back([note, visible = std::move(visible)] { note->setVisible(visible()); });
  return note;
}

QLabel* SettingsForm::addLine(QVBoxLayout* section, std::function<std::optional<SettingsTexts::Line>()> line) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  section->addWidget(label);
  bindings_.push_back([label, line = std::move(line)] {
    const auto current = line();
    label->setVisible(current.has_value());
    if (!current) return;
    label->setText(QString::fromStdString(current->text));
    applyTone(label, current->tone);
  });
  return label;
}

void SettingsForm::bind(std::function<void()> update) { bindings_.push_back(std::move(update)); }

// The stretch takes up the spare height and keeps the sections at the top; a section added later
// would land below it.
void SettingsForm::finish() { layout_->addStretch(1); }

void SettingsForm::refresh() {
  // An update must not add a binding, since growing the vector would invalidate this loop's
  // iterators.
  for (const auto& update : bindings_) update();
}

void applyTone(QLabel* label, SettingsTexts::Tone tone) {
  QPalette colours = label->palette();
  // Starting from the parent's colour keeps a note from fading further at each refresh; a label
  // without a parent has only its own.
  const QColor text = label->parentWidget() ? label->parentWidget()->palette().color(QPalette::WindowText)
                                            : colours.color(QPalette::WindowText);
  QColor colour = text;
  QFont font = label->font();
  switch (tone) {
    case SettingsTexts::Tone::note:
      colour = emphasized(text, Emphasis::secondary);
      // Measured from the default font, so repeated calls don't shrink it: 10 pt gives 8.5 pt each
      // time.
      font.setPointSizeF(QFont().pointSizeF() * 0.85);
      break;
    case SettingsTexts::Tone::error: colour = SystemColors::red(); break;
    case SettingsTexts::Tone::accent: colour = SystemColors::blue(); break;
    case SettingsTexts::Tone::plain: break;
  }
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  label->setFont(font);
}

QWidget* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  // The content follows the viewport's width, so long notes wrap instead of running out of sight
  // with the horizontal bar off.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

}  // namespace vesk
