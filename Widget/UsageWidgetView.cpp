/*
 * Shows one AI limits entry as a column of provider blocks or a single notice. The static layout()
 * makes the choice without creating widgets, and the constructor builds the children from it once;
 * there is no later update, so a new entry needs a new view.
 */
#include "Widget/UsageWidgetView.h"

#include <QVBoxLayout>

#include "Platform/StringTable.h"
#include "Shared/Usage/ProviderUsageView.h"
#include "Shared/Usage/UpdateRequiredPlaceholder.h"
#include "Shared/Style/WidgetStyle.h"

namespace vesk {

UsageWidgetView::Layout UsageWidgetView::layout(const UsageEntry& entry, WidgetFamily family, bool updateRequired) {
  Layout layout;
  layout.isCompact = family == WidgetFamily::small;
  layout.spacing = layout.isCompact ? 8 : 10;
  // The update notice comes first and hides any snapshot, even a readable one.
  if (updateRequired) {
    layout.body = Body::updateRequired;
    layout.message = UpdateRequiredPlaceholder::content();
  } else if (!entry.snapshot || entry.snapshot->providers.empty()) {
    // Say what is missing: no limits read yet, or no agent whose limits could be read.
    layout.body = Body::waitingForData;
    // A snapshot without providers means that reading worked but found no agent, whereas no
    // snapshot means there is nothing to read yet.
    layout.message = entry.snapshot
                         ? ContentUnavailableView::Content{localized("No agent installed"), "questionmark.app.dashed",
                                                           localized("Install Claude Code or Codex to see their limits")}
                         : ContentUnavailableView::Content{localized("Waiting for data"), "hourglass",
                                                           localized("Vesk reads the limits every 2 minutes")};
  } else {
    layout.body = Body::providers;
    layout.blocks = entry.snapshot->providers;
  }
  return layout;
}

UsageWidgetView::UsageWidgetView(const UsageEntry& entry, WidgetFamily family, bool updateRequired, QWidget* parent)
    : QWidget(parent) {
  const Layout shown = layout(entry, family, updateRequired);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(WidgetStyle::kPadding, WidgetStyle::kPadding, WidgetStyle::kPadding, WidgetStyle::kPadding);
  if (shown.body != Body::providers) {
    // Passing this as parent hands ownership to Qt, which deletes the children along with the
    // view.
    column->addWidget(new ContentUnavailableView(shown.message, this));
    return;
  }
  column->setSpacing(shown.spacing);
  ProviderUsageView::Options options;
  options.isCompact = shown.isCompact;
  options.showsTransientErrors = false;
  // The entry's date serves as the current time, so entries sharing a snapshot can still show
  // different remaining times.
  for (const auto& usage : shown.blocks) column->addWidget(new ProviderUsageView(usage, entry.date, options, this));
  // Takes up the spare height, keeping the blocks together at the top.
  column->addStretch(1);
}

}  // namespace vesk
