#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <vector>

#include "App/FileLists/CleanupBlock.h"

class QBoxLayout;
class QFrame;
class QScrollArea;
class QWidget;

namespace vesk {

// Turns cleanup blocks into widgets: labels and wrapping texts (always plain text), buttons,
// checkboxes, pickers, bars, rows, columns, cards and disclosures. The blocks' actions are
// called from the widgets' signals on the main thread.
namespace CleanupBlockView {

QFont font(CleanupBlock::Font font, CleanupBlock::Weight weight = CleanupBlock::Weight::regular);
QColor colour(CleanupBlock::Tone tone, const QPalette& palette);

QWidget* build(const CleanupBlock& block, const QPalette& palette);
// Adds each block to `layout` (a spacer as a stretch), in order.
void fill(QBoxLayout& layout, const std::vector<CleanupBlock>& blocks, const QPalette& palette, bool alignTop = false);
// Adds `widget`, built from `block` (not a spacer), to `layout` as fill() does.
void add(QBoxLayout& layout, const CleanupBlock& block, QWidget* widget, bool alignTop = false);
// A widget without margins holding `blocks` side by side or one under another, `spacing` apart.
QWidget* box(const std::vector<CleanupBlock>& blocks, const QPalette& palette, Qt::Orientation orientation,
             int spacing);
// The thin line between a window's parts.
QFrame* divider();
// The frameless area, named "content", in which a window's content scrolls up and down.
QScrollArea* scrollArea();

}  // namespace CleanupBlockView

}  // namespace vesk
