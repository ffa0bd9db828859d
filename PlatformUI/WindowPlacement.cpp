#include "PlatformUI/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

#include "Platform/Defaults.h"

namespace vesk::WindowPlacement {
namespace {

// The stored integers, when the value is an array of exactly `count` of them.
std::optional<std::vector<int>> integers(const Defaults& defaults, const std::string& key, std::size_t count) {
  const auto stored = defaults.value(key);
  if (!stored || !stored->is_array() || stored->size() != count) return std::nullopt;
  std::vector<int> values;
  for (const auto& value : *stored) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto number = value.get<long long>();
    if (number < -1000000 || number > 1000000) return std::nullopt;
    values.push_back(static_cast<int>(number));
  }
  return values;
}

}  // namespace

void restore(QWidget& window, const Defaults* defaults, const std::string& key, Kept kept, QSize minimum) {
  const auto values = defaults ? integers(*defaults, key, kept == Kept::origin ? 2 : 4) : std::nullopt;
  if (values) {
    const QPoint origin((*values)[0], (*values)[1]);
    const QSize size = kept == Kept::frame ? QSize((*values)[2], (*values)[3]).expandedTo(minimum) : window.size();
    // Probed at the middle of the title bar, the part the user needs to reach.
    if (QApplication::screenAt(origin + QPoint(size.width() / 2, 10))) {
      window.resize(size);
      window.move(origin);
      return;
    }
  }
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
  }
}

void remember(const QWidget& window, Defaults* defaults, const std::string& key, Kept kept) {
  if (!defaults) return;
  const QPoint origin = window.pos();
  auto value = nlohmann::json::array({origin.x(), origin.y()});
  if (kept == Kept::frame) {
    value.push_back(window.width());
    value.push_back(window.height());
  }
  try {
    defaults->set(key, value);
  } catch (const std::exception&) {
    // The next start centres the window again.
  }
}

}  // namespace vesk::WindowPlacement
