#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "Core/Updates/ReleaseManifest.h"

namespace vesk {

class UpdateModel;

// Offers an available update in the overview: "Vesk <version> is available", the release's
// notes for the locale, and the full-width update button.
class UpdateBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 6;
  static constexpr const char* kSymbol = "arrow.down.circle.fill";  // in blue

  struct Content {
    std::string title;                 // callout, semibold
    std::optional<std::string> notes;  // caption, secondary, wrapping
    bool operator==(const Content&) const = default;
  };
  static Content content(const ReleaseManifest& manifest, std::string_view locale);

  UpdateBanner(const ReleaseManifest& manifest, UpdateModel& model, std::string_view locale, QWidget* parent = nullptr);
};

}  // namespace vesk
