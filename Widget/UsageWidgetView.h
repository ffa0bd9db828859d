#pragma once
#include <QWidget>

#include <vector>

#include "Shared/Usage/ContentUnavailableView.h"
#include "Widget/UsageEntry.h"
#include "Widget/WidgetFamily.h"

namespace vesk {

// Draws one entry of the AI limits widget: a block per provider, or why there is none.
class UsageWidgetView : public QWidget {
 public:
  enum class Body { updateRequired, waitingForData, providers };

  struct Layout {
    Body body = Body::waitingForData;
    ContentUnavailableView::Content message;  // the update or waiting notice
    int spacing = 8;                           // between provider blocks
    bool isCompact = true;                     // the blocks' compact form (small family)
    std::vector<ProviderUsage> blocks;         // in the snapshot's order
    bool operator==(const Layout&) const = default;
  };

  static Layout layout(const UsageEntry& entry, WidgetFamily family, bool updateRequired);

  UsageWidgetView(const UsageEntry& entry, WidgetFamily family, bool updateRequired, QWidget* parent = nullptr);
};

}  // namespace vesk
