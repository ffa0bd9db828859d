#pragma once
#include <QString>

namespace vesk {

// The string table's text for `english` in the user's language, as Qt shows it.
QString localizedText(const char* english);

}  // namespace vesk
