#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// Tells once what the running version brought: "Vesk updated to <version>", an "OK" that
// dismisses the notice for good, and the notes when they are known.
class WhatsNewBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 6;
  static constexpr const char* kSymbol = "sparkles";  // in blue

  struct Content {
    std::string title;                 // callout, semibold
    std::string dismiss;               // the borderless caption button
    std::optional<std::string> notes;  // caption, secondary, wrapping
    bool operator==(const Content&) const = default;
  };
  static Content content(const std::string& version, const std::optional<std::string>& notes);

  WhatsNewBanner(const std::string& version, const std::optional<std::string>& notes, std::function<void()> dismiss,
                 QWidget* parent = nullptr);
};

}  // namespace vesk
