/*
 * Converts the string table's UTF-8 result to a QString.
 */
#include "PlatformUI/LocalizedText.h"

#include "Platform/StringTable.h"

namespace vesk {

QString localizedText(const char* english) { return QString::fromStdString(localized(english)); }

}  // namespace vesk
