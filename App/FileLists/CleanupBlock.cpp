/*
 * Builds CleanupBlock values and reduces them to a comparable string. The factories start from a
 * default block or from a simpler factory's result and then change its kind, so whatever the
 * simpler one sets carries over. The modifiers copy the block and change the copy, which lets
 * calls be chained on a temporary and leaves the original as it was. signature() walks the
 * finished tree, so it belongs after the last modifier.
 */
#include "App/FileLists/CleanupBlock.h"

#include <utility>

namespace vesk {
namespace {

// Writes the text's length, a colon and the text, so that neighbouring fields cannot run together:
// "ab" then "c" gives 2:ab1:c, while "a" then "bc" gives 1:a2:bc. Without the lengths both would
// read abc.
void append(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// std::to_string writes six decimals, so 0.4 becomes 8:0.400000, and doubles that differ only
// further down count as equal.
void append(std::string& out, double number) { append(out, std::to_string(number)); }

}  // namespace

// A new field that changes what is drawn or acted on has to be added here, or two blocks that
// differ in it alone compare as equal. The callbacks are left out because std::function values
// cannot be compared.
std::string CleanupBlock::signature() const {
  std::string out;
  for (const std::string* field : {&text, &value, &symbol, &name, &key}) append(out, *field);
  // An unset iconTone is written as -1, since Tone's values start at 0 and it would otherwise
  // match primary. Fields are told apart by position alone.
  for (const int number : {static_cast<int>(kind), static_cast<int>(font), static_cast<int>(tone),
                           iconTone ? static_cast<int>(*iconTone) : -1, static_cast<int>(weight), int{digits},
                           int{fromDisk}, int{selectable}, maxLines, int{enabled}, int{checked}, int{prominent},
                           int{expanded}, int{alignTop}, int{grows}, chosen, maxWidth, spacing, padding, minimum})
    append(out, std::to_string(number));
  append(out, fraction);
  append(out, opacity);
  // The count marks where the choices end and the child lists begin.
  append(out, std::to_string(choices.size()));
  for (const std::string& choice : choices) append(out, choice);
  // Each list is preceded by its size, so a block that moves from children to content changes the
  // result. Content counts even while the block is collapsed.
  for (const auto* blocks : {&children, &content}) {
    append(out, std::to_string(blocks->size()));
    for (const CleanupBlock& block : *blocks) append(out, block.signature());
  }
  return out;
}

CleanupBlock CleanupBlock::textBlock(std::string text, Font font, Tone tone) {
  CleanupBlock block;
  block.kind = Kind::text;
  block.text = std::move(text);
  block.font = font;
  block.tone = tone;
  return block;
}

CleanupBlock CleanupBlock::diskText(std::string text, Font font, Tone tone) {
  CleanupBlock block = textBlock(std::move(text), font, tone);
  block.fromDisk = true;
  return block;
}

CleanupBlock CleanupBlock::labelBlock(std::string symbol, std::string text, Font font, Tone tone) {
  CleanupBlock block = textBlock(std::move(text), font, tone);
  // Only the kind changes here; the font and tone set by textBlock() also size and colour the
  // symbol unless minimum or iconTone says otherwise.
  block.kind = Kind::label;
  block.symbol = std::move(symbol);
  return block;
}

CleanupBlock CleanupBlock::infoRow(std::string label, std::string value) {
  CleanupBlock block = textBlock(std::move(label), Font::callout);
  block.kind = Kind::infoRow;
  block.value = std::move(value);
  return block;
}

CleanupBlock CleanupBlock::button(std::string text, bool enabled, std::function<void()> action) {
  CleanupBlock block = textBlock(std::move(text));
  block.kind = Kind::button;
  block.enabled = enabled;
  block.action = std::move(action);
  return block;
}

CleanupBlock CleanupBlock::symbolButton(std::string symbol, std::string help, bool enabled,
                                        std::function<void()> action) {
  CleanupBlock block = button(std::move(help), enabled, std::move(action));
  block.kind = Kind::symbolButton;
  block.symbol = std::move(symbol);
  return block;
}

CleanupBlock CleanupBlock::toggle(bool checked, bool enabled, std::function<void(bool)> toggled,
                                  std::vector<CleanupBlock> label) {
  CleanupBlock block;
  block.kind = Kind::toggle;
  block.checked = checked;
  block.enabled = enabled;
  block.toggled = std::move(toggled);
  block.children = std::move(label);
  block.alignTop = true;
  return block;
}

CleanupBlock CleanupBlock::picker(std::string title, std::vector<std::string> choices, int chosen, int maxWidth,
                                  std::function<void(int)> choose) {
  CleanupBlock block = textBlock(std::move(title));
  block.kind = Kind::picker;
  block.choices = std::move(choices);
  block.chosen = chosen;
  block.maxWidth = maxWidth;
  block.choose = std::move(choose);
  return block;
}

CleanupBlock CleanupBlock::progress(double fraction) {
  CleanupBlock block;
  block.kind = Kind::progress;
  block.fraction = fraction;
  block.tone = Tone::blue;
  return block;
}

CleanupBlock CleanupBlock::spinner() {
  CleanupBlock block;
  block.kind = Kind::spinner;
  return block;
}

// Also the base of column() and card(), so a default set here reaches both.
CleanupBlock CleanupBlock::row(std::vector<CleanupBlock> children, int spacing) {
  CleanupBlock block;
  block.kind = Kind::row;
  block.children = std::move(children);
  block.spacing = spacing;
  return block;
}

CleanupBlock CleanupBlock::column(std::vector<CleanupBlock> children, int spacing) {
  CleanupBlock block = row(std::move(children), spacing);
  block.kind = Kind::column;
  return block;
}

CleanupBlock CleanupBlock::card(std::vector<CleanupBlock> children, int padding, double opacity, int spacing) {
  CleanupBlock block = row(std::move(children), spacing);
  block.kind = Kind::card;
  block.padding = padding;
  block.opacity = opacity;
  return block;
}

CleanupBlock CleanupBlock::disclosure(bool expanded, std::function<void(bool)> toggled, std::vector<CleanupBlock> label,
                                      std::vector<CleanupBlock> content) {
  CleanupBlock block;
  block.kind = Kind::disclosure;
  block.expanded = expanded;
  block.toggled = std::move(toggled);
  block.children = std::move(label);
  block.content = std::move(content);
  return block;
}

CleanupBlock CleanupBlock::spacer(int minimum) {
  CleanupBlock block;
  block.kind = Kind::spacer;
  block.minimum = minimum;
  return block;
}

CleanupBlock CleanupBlock::named(std::string objectName) const {
  CleanupBlock block = *this;
  block.name = std::move(objectName);
  return block;
}

CleanupBlock CleanupBlock::keyed(std::string actedOn) const {
  CleanupBlock block = *this;
  block.key = std::move(actedOn);
  return block;
}

CleanupBlock CleanupBlock::withWeight(Weight w) const {
  CleanupBlock block = *this;
  block.weight = w;
  return block;
}

CleanupBlock CleanupBlock::withDigits() const {
  CleanupBlock block = *this;
  block.digits = true;
  return block;
}

CleanupBlock CleanupBlock::withLines(int lines) const {
  CleanupBlock block = *this;
  block.maxLines = lines;
  return block;
}

CleanupBlock CleanupBlock::withIconTone(Tone symbolTone) const {
  CleanupBlock block = *this;
  block.iconTone = symbolTone;
  return block;
}

CleanupBlock CleanupBlock::selectableLines(int lines) const {
  CleanupBlock block = *this;
  block.selectable = true;
  // This flag makes the view use WrappingText, the widget that is given the selectable flag and
  // the line limit; a plain label gets neither.
  block.fromDisk = true;
  block.maxLines = lines;
  return block;
}

CleanupBlock CleanupBlock::topAligned() const {
  CleanupBlock block = *this;
  block.alignTop = true;
  return block;
}

// Becomes a stretch factor of 1 when the block is added to a horizontal layout; a vertical one
// ignores it.
CleanupBlock CleanupBlock::growing() const {
  CleanupBlock block = *this;
  block.grows = true;
  return block;
}

CleanupBlock CleanupBlock::padded(int points) const {
  CleanupBlock block = *this;
  block.padding = points;
  return block;
}

CleanupBlock CleanupBlock::prominentStyle() const {
  CleanupBlock block = *this;
  block.prominent = true;
  return block;
}

}  // namespace vesk
