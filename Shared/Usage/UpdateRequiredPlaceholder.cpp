/*
 * Hands a fixed localized title, symbol name and hint to the base view; `content()` is static, so
 * it can run before the base exists.
 */
#include "Shared/Usage/UpdateRequiredPlaceholder.h"

#include "Platform/StringTable.h"

namespace vesk {

ContentUnavailableView::Content UpdateRequiredPlaceholder::content() {
  return {localized("Update Vesk"), "exclamationmark.arrow.circlepath",
          localized("Open Vesk from the panel to install the required update.")};
}

UpdateRequiredPlaceholder::UpdateRequiredPlaceholder(QWidget* parent) : ContentUnavailableView(content(), parent) {}

}  // namespace vesk
