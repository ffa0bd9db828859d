#pragma once
#include <QWidget>

#include <string>

class QPainter;

namespace vesk {

// A centred notice that there is nothing to show: a symbol, a title and a description.
class ContentUnavailableView : public QWidget {
 public:
  struct Content {
    std::string title;
    std::string symbol;
    std::string description;
    bool operator==(const Content&) const = default;
  };

  explicit ContentUnavailableView(Content content, QWidget* parent = nullptr);
  const Content& content() const { return content_; }
  // Draws `content` centred in `box`, in `foreground` and its secondary style.
  static void paint(QPainter& painter, const QRect& box, const Content& content, const QColor& foreground);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Content content_;
};

}  // namespace vesk
