#pragma once
#include <QSize>
#include <string>

class QWidget;

namespace vesk {

class Defaults;

// Where a window was left, kept in the app's defaults under one key and given back only while
// that place is on a screen: a window remembered on a screen that is gone would open out of
// reach, so it opens centred instead. Main thread.
namespace WindowPlacement {

enum class Kept {
  origin,  // [x, y]: the window's size is its own
  frame,   // [x, y, width, height]: the size comes back too
};

// Places `window`, already at its first size, where `defaults` remembers it under `key`, else
// centred on the primary screen. A kept size is never made smaller than `minimum`. No defaults:
// centred.
void restore(QWidget& window, const Defaults* defaults, const std::string& key, Kept kept, QSize minimum = {});
// Remembers where `window` is now; a failed write is dropped (the window then opens centred).
void remember(const QWidget& window, Defaults* defaults, const std::string& key, Kept kept);

}  // namespace WindowPlacement

}  // namespace vesk
