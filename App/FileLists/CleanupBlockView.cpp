/*
 * Builds a tree of Qt widgets from a tree of blocks. build() picks the widget for one block's
 * kind; containers and the labels of checkboxes and disclosures call fill(), which builds each
 * child and passes it to add() for placing, so the functions recurse down to the leaves. Nothing
 * links a widget back to its block: state is read once during the build and callbacks are copied
 * into the signal handlers, so showing a changed block takes a new build.
 */
#include "App/FileLists/CleanupBlockView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "App/FileLists/WrappingText.h"
#include "App/System/Detail/InfoRow.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/DetailStyle.h"
#include "Shared/Style/FaintPanel.h"

namespace vesk::CleanupBlockView {
namespace {

using Kind = CleanupBlock::Kind;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Starts from the application's font, so a QApplication has to exist first, and fixes the size in
// pixels rather than points.
QFont pixels(int size) {
  QFont font = QApplication::font();
  font.setPixelSize(size);
  return font;
}

// A row without margins, 6 points between its parts.
QHBoxLayout* tightRow(QWidget* box) {
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  return layout;
}

// The label of a checkbox or a disclosure: its blocks one under another, 4 points apart.
QVBoxLayout* labelColumn(const std::vector<CleanupBlock>& blocks, const QPalette& palette) {
  // The layout starts without a parent, and so do the widgets filled into it; they get theirs once
  // the caller's addLayout() ties it to a widget's layout. The caller must therefore add it.
  auto* label = new QVBoxLayout;
  label->setSpacing(4);
  fill(*label, blocks, palette);
  return label;
}

// An empty name leaves the object name alone. Composite widgets get the block's name on their
// outer box, while inner controls have fixed names such as "toggle", so a lookup goes through the
// box first.
void nameWidget(QWidget* widget, const CleanupBlock& block) {
  if (!block.name.empty()) widget->setObjectName(qt(block.name));
}

QWidget* textWidget(const CleanupBlock& block, const QPalette& palette) {
  QFont shown = font(block.font, block.weight);
  if (block.digits) shown = DetailStyle::monospacedDigits(shown);
  const QColor tint = colour(block.tone, palette);
  if (block.fromDisk) return new WrappingText(qt(block.text), shown, tint, block.selectable, block.maxLines);
  return DetailStyle::plainLabel(qt(block.text), shown, tint, true);
}

QWidget* labelWidget(const CleanupBlock& block, const QPalette& palette) {
  auto* box = new QWidget;
  QHBoxLayout* layout = tightRow(box);
  // Without a minimum the symbol's square is as high as a line of the label's font; a minimum of
  // 24 makes it 24 by 24. The device pixel ratio is passed separately, so side stays in logical
  // pixels.
  const int side = block.minimum > 0 ? block.minimum : QFontMetrics(font(block.font, block.weight)).height();
  const QPixmap picture = Symbols::tinted(qt(block.symbol), QSize(side, side), qApp->devicePixelRatio(),
                                          colour(block.iconTone.value_or(block.tone), palette));
  // A symbol this desktop lacks is left out rather than leaving a gap.
  if (!picture.isNull()) {
    auto* icon = new QLabel;
    icon->setTextFormat(Qt::PlainText);
    icon->setPixmap(picture);
    icon->setFixedSize(side, side);
    layout->addWidget(icon, 0, Qt::AlignTop);
  }
  if (!block.text.empty()) {
    CleanupBlock text = block;
    text.kind = Kind::text;
    layout->addWidget(textWidget(text, palette), 1);
  }
  return box;
}

QWidget* container(const CleanupBlock& block, const QPalette& palette, bool vertical) {
  QWidget* box = block.kind == Kind::card ? new FaintPanel(block.opacity) : new QWidget;
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
  layout->setContentsMargins(block.padding, block.padding, block.padding, block.padding);
  layout->setSpacing(block.spacing);
  fill(*layout, block.children, palette, block.alignTop);
  return box;
}

QWidget* toggleWidget(const CleanupBlock& block, const QPalette& palette) {
  auto* box = new QWidget;
  QHBoxLayout* layout = tightRow(box);
  auto* check = new QCheckBox;
  check->setObjectName(QStringLiteral("toggle"));
  // Set before the signal is connected: a box that starts checked would otherwise report a change
  // during the build.
  check->setChecked(block.checked);
  check->setEnabled(block.enabled);
  // The handler owns a copy of the callback, as the block may be gone by the time of a click. With
  // check as the context, the connection ends when the checkbox is destroyed.
  QObject::connect(check, &QCheckBox::toggled, check, [toggled = block.toggled](bool on) {
    if (toggled) toggled(on);
  });
  layout->addWidget(check, 0, Qt::AlignTop);
  layout->addLayout(labelColumn(block.children, palette), 1);
  return box;
}

QWidget* pickerWidget(const CleanupBlock& block) {
  auto* box = new QWidget;
  QHBoxLayout* layout = tightRow(box);
  layout->addWidget(DetailStyle::plainLabel(qt(block.text), font(CleanupBlock::Font::body)));
  auto* choices = new QComboBox;
  choices->setObjectName(QStringLiteral("choices"));
  for (const std::string& choice : block.choices) choices->addItem(qt(choice));
  choices->setCurrentIndex(block.chosen);
  // This signal comes from the user's choice and not from setCurrentIndex(), so setting up the
  // picker calls nothing. It is also sent when the current entry is picked again, so choose has to
  // bear a repeated value.
  QObject::connect(choices, &QComboBox::activated, choices, [choose = block.choose](int index) {
    if (choose) choose(index);
  });
  layout->addWidget(choices, 1);
  if (block.maxWidth > 0) box->setMaximumWidth(block.maxWidth);
  return box;
}

QWidget* disclosureWidget(const CleanupBlock& block, const QPalette& palette) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* arrow = new QToolButton;
  arrow->setObjectName(QStringLiteral("disclosure"));
  arrow->setAutoRaise(true);
  arrow->setArrowType(block.expanded ? Qt::DownArrow : Qt::RightArrow);
  // The arrow does not turn by itself. The handler asks for the opposite of the state it was built
  // with, so with expanded false each click sends true until the owner stores it and builds the
  // widget anew.
  QObject::connect(arrow, &QToolButton::clicked, arrow, [toggled = block.toggled, expanded = block.expanded] {
    if (toggled) toggled(!expanded);
  });
  header->addWidget(arrow, 0, Qt::AlignTop);
  header->addLayout(labelColumn(block.children, palette), 1);
  layout->addLayout(header);
  // Content is built only while expanded, so a lookup for its widgets in a collapsed disclosure
  // finds nothing.
  if (block.expanded) {
    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 4, 0, 0);
    content->setSpacing(0);
    fill(*content, block.content, palette);
    layout->addLayout(content);
  }
  return box;
}

}  // namespace

QFont font(CleanupBlock::Font font, CleanupBlock::Weight weight) {
  QFont result;
  switch (font) {
    case CleanupBlock::Font::body:
      result = pixels(13);
      break;
    case CleanupBlock::Font::headline:
      result = DetailStyle::headline();
      break;
    case CleanupBlock::Font::title2:
      result = DetailStyle::title2();
      break;
    case CleanupBlock::Font::title3:
      result = pixels(15);
      break;
    case CleanupBlock::Font::callout:
      result = DetailStyle::callout();
      break;
    case CleanupBlock::Font::caption:
      result = DetailStyle::caption();
      break;
  }
  // Regular sets nothing, so a style keeps the weight it came with. The weight is applied last
  // because each case above replaces the whole font.
  if (weight == CleanupBlock::Weight::medium) result.setWeight(QFont::Medium);
  if (weight == CleanupBlock::Weight::bold) result.setWeight(QFont::Bold);
  return result;
}

// Primary and secondary depend on the palette, so widgets built for one palette need building
// again after it changes. The other three tones take no palette.
QColor colour(CleanupBlock::Tone tone, const QPalette& palette) {
  switch (tone) {
    case CleanupBlock::Tone::primary:
      return DetailStyle::primary(palette);
    case CleanupBlock::Tone::secondary:
      return DetailStyle::secondary(palette);
    case CleanupBlock::Tone::orange:
      return SystemColors::orange();
    case CleanupBlock::Tone::green:
      return SystemColors::green();
    case CleanupBlock::Tone::blue:
      return SystemColors::blue();
  }
  return DetailStyle::primary(palette);
}

// The widget comes back without a parent, so the caller owns it until a layout or a parent takes
// it.
QWidget* build(const CleanupBlock& block, const QPalette& palette) {
  QWidget* widget = nullptr;
  switch (block.kind) {
    case Kind::text:
      widget = textWidget(block, palette);
      break;
    case Kind::label:
      widget = labelWidget(block, palette);
      break;
    case Kind::infoRow:
      widget = new InfoRow(qt(block.text), qt(block.value));
      break;
    case Kind::button: {
      auto* button = new QPushButton(qt(block.text));
      button->setEnabled(block.enabled);
      button->setDefault(block.prominent);
      QObject::connect(button, &QPushButton::clicked, button, [action = block.action] {
        if (action) action();
      });
      widget = button;
      break;
    }
    case Kind::symbolButton: {
      auto* button = new QToolButton;
      button->setAutoRaise(true);
      button->setIcon(symbol(qt(block.symbol)));
      button->setToolTip(qt(block.text));
      button->setAccessibleName(qt(block.text));
      button->setEnabled(block.enabled);
      QObject::connect(button, &QToolButton::clicked, button, [action = block.action] {
        if (action) action();
      });
      widget = button;
      break;
    }
    case Kind::toggle:
      widget = toggleWidget(block, palette);
      break;
    case Kind::picker:
      widget = pickerWidget(block);
      break;
    case Kind::progress: {
      auto* bar = new QProgressBar;
      bar->setRange(0, 1000);
      // The clamp keeps the value inside the bar's range, outside which QProgressBar ignores it:
      // 0.25 gives 250, and 1.2 gives 1000.
      bar->setValue(static_cast<int>(std::clamp(block.fraction, 0.0, 1.0) * 1000));
      bar->setTextVisible(false);
      bar->setFixedHeight(8);
      QPalette tinted = bar->palette();
      tinted.setColor(QPalette::Highlight, colour(block.tone, palette));
      bar->setPalette(tinted);
      widget = bar;
      break;
    }
    case Kind::spinner: {
      auto* busy = new QProgressBar;
      // A range of 0 to 0 puts the bar into Qt's busy state, which shows no amount.
      busy->setRange(0, 0);
      busy->setTextVisible(false);
      busy->setFixedSize(48, 8);
      widget = busy;
      break;
    }
    case Kind::row:
      widget = container(block, palette, false);
      break;
    case Kind::column:
      widget = container(block, palette, true);
      break;
    case Kind::card:
      widget = container(block, palette, false);
      break;
    case Kind::disclosure:
      widget = disclosureWidget(block, palette);
      break;
    case Kind::spacer:
      // A spacer passed straight to build() becomes an empty widget; the stretch exists only in
      // fill(), where a layout is at hand.
      widget = new QWidget;
      break;
  }
  nameWidget(widget, block);
  return widget;
}

void fill(QBoxLayout& layout, const std::vector<CleanupBlock>& blocks, const QPalette& palette, bool alignTop) {
  for (const CleanupBlock& block : blocks) {
    if (block.kind == Kind::spacer) {
      // A minimum of 10 adds 10 fixed pixels and then the stretch, so the gap can grow but does
      // not fall below 10.
      if (block.minimum > 0) layout.addSpacing(block.minimum);
      layout.addStretch(1);
      continue;
    }
    add(layout, block, build(block, palette), alignTop);
  }
}

void add(QBoxLayout& layout, const CleanupBlock& block, QWidget* widget, bool alignTop) {
  const bool horizontal = layout.direction() == QBoxLayout::LeftToRight || layout.direction() == QBoxLayout::RightToLeft;
  if (horizontal) {
    // Side by side, a fixed text keeps its line; only names and paths wrap.
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setWordWrap(false);
    // Parts keep their natural width while there is room and the flexible spaces take the
    // rest; short of room, names and paths give way and wrap.
    layout.addWidget(widget, block.grows ? 1 : 0, alignTop ? Qt::AlignTop : Qt::AlignVCenter);
  } else {
    // Buttons, pickers and bars keep their own width in a column; everything else fills it.
    const bool ownWidth = block.kind == Kind::button || block.kind == Kind::picker || block.kind == Kind::spinner;
    layout.addWidget(widget, 0, ownWidth ? Qt::AlignLeft : Qt::Alignment());
  }
}

QWidget* box(const std::vector<CleanupBlock>& blocks, const QPalette& palette, Qt::Orientation orientation,
             int spacing) {
  auto* box = new QWidget;
  auto* layout =
      new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  fill(*layout, blocks, palette);
  return box;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QScrollArea* scrollArea() {
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("content"));
  // With resizing on, the content follows the viewport's width, which lets long texts wrap, as
  // there is no sideways scroll bar.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Keeping the bar in view holds the viewport at one width, so text does not wrap anew when the
  // content outgrows the area.
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return area;
}

}  // namespace vesk::CleanupBlockView
