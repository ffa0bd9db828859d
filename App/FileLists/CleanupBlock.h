#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// One piece of the cleanup window's content as data: what it says, in which style, whether it
// can be used and what it does. The sections describe themselves as lists of blocks, which
// tests read without a display, and CleanupBlockView turns them into widgets. Every text is
// shown as plain text.
struct CleanupBlock {
  enum class Kind {
    text,          // `text`
    label,         // `symbol` beside `text`
    infoRow,       // `text` as the label, `value` at the trailing edge
    button,        // `text`; `prominent` for the window's main action
    symbolButton,  // a small borderless button showing `symbol`, with `text` as its help and name
    toggle,        // a checkbox before `children` (its label)
    picker,        // `text` is the title; `choices`, `chosen`, at most `maxWidth` wide
    progress,      // a determinate bar at `fraction`
    spinner,       // a small busy indicator
    row,           // `children` side by side
    column,        // `children` one under another
    card,          // `children` in a row on a rounded, faint panel
    disclosure,    // `children` (its label) always, `content` under it while `expanded`
    spacer,        // flexible space of at least `minimum`
  };
  enum class Font { body, headline, title2, title3, callout, caption };
  enum class Tone { primary, secondary, orange, green, blue };
  enum class Weight { regular, medium, bold };

  Kind kind = Kind::text;
  std::string text;
  std::string value;
  std::string symbol;
  std::string name;  // the widget's object name, for tests and lookups
  std::string key;   // what its actions act on where the texts do not say it (a candidate's id)
  Font font = Font::body;
  Tone tone = Tone::primary;
  std::optional<Tone> iconTone;  // labels: the symbol's colour when it differs from the text's
  Weight weight = Weight::regular;
  bool digits = false;    // monospaced digits
  bool fromDisk = false;  // a name or path from the disk: wraps anywhere, never read as markup
  bool selectable = false;
  int maxLines = 0;  // 0: as many as it needs
  bool enabled = true;
  bool checked = false;
  bool prominent = false;
  bool expanded = false;
  bool alignTop = false;  // rows: children aligned at the top, else centred
  bool grows = false;     // in a row: takes the room its flexible spaces would
  std::vector<std::string> choices;
  int chosen = 0;
  int maxWidth = 0;
  double fraction = 0;
  int spacing = 6;
  int padding = 0;
  double opacity = 0.4;  // of the card's panel
  int minimum = 0;       // spacers: the least width; labels: the symbol's side, when set
  std::vector<CleanupBlock> children;
  std::vector<CleanupBlock> content;
  std::function<void()> action;
  std::function<void(int)> choose;
  std::function<void(bool)> toggled;

  static CleanupBlock textBlock(std::string text, Font font = Font::body, Tone tone = Tone::primary);
  // A name or path read from the disk.
  static CleanupBlock diskText(std::string text, Font font = Font::body, Tone tone = Tone::primary);
  static CleanupBlock labelBlock(std::string symbol, std::string text, Font font = Font::body,
                                 Tone tone = Tone::primary);
  static CleanupBlock infoRow(std::string label, std::string value);
  static CleanupBlock button(std::string text, bool enabled, std::function<void()> action);
  static CleanupBlock symbolButton(std::string symbol, std::string help, bool enabled, std::function<void()> action);
  static CleanupBlock toggle(bool checked, bool enabled, std::function<void(bool)> toggled,
                             std::vector<CleanupBlock> label);
  static CleanupBlock picker(std::string title, std::vector<std::string> choices, int chosen, int maxWidth,
                             std::function<void(int)> choose);
  static CleanupBlock progress(double fraction);
  static CleanupBlock spinner();
  static CleanupBlock row(std::vector<CleanupBlock> children, int spacing = 6);
  static CleanupBlock column(std::vector<CleanupBlock> children, int spacing = 6);
  static CleanupBlock card(std::vector<CleanupBlock> children, int padding, double opacity, int spacing = 10);
  static CleanupBlock disclosure(bool expanded, std::function<void(bool)> toggled, std::vector<CleanupBlock> label,
                                 std::vector<CleanupBlock> content);
  static CleanupBlock spacer(int minimum = 0);

  // Everything the block shows and is, its children's included, but not its actions: two
  // blocks with one signature draw the same widgets, which act on the same things.
  std::string signature() const;

  // Modifiers, for one-line descriptions: textBlock("…").named("x").withWeight(Weight::medium).
  CleanupBlock named(std::string objectName) const;
  CleanupBlock keyed(std::string actedOn) const;
  CleanupBlock withWeight(Weight w) const;
  CleanupBlock withDigits() const;
  CleanupBlock withLines(int lines) const;        // at most `lines` high (0: any)
  CleanupBlock selectableLines(int lines) const;  // selectable, at most `lines` (0: any)
  CleanupBlock withIconTone(Tone symbolTone) const;
  CleanupBlock topAligned() const;
  CleanupBlock growing() const;
  CleanupBlock padded(int points) const;
  CleanupBlock prominentStyle() const;
};

}  // namespace vesk
