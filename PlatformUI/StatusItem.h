#pragma once
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

namespace vesk {

// An item in the desktop's status area (tray): an image, a tooltip, visibility and a click.
// The app's real items are TrayStatusItem; tests use RecordingStatusItem (tests/support).
class StatusItem : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // `image` carries its device pixel ratio. Implementations hand it to the desktop only when
  // its pixels differ from the last one.
  virtual void setImage(const QImage& image) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual bool isVisible() const = 0;
  // The item's place on screen in global coordinates; none when the desktop does not say
  // (StatusNotifierItem hosts never do).
  virtual std::optional<QRect> geometry() const = 0;

  // Renders a transparent image of `logicalSize` at `devicePixelRatio` with `draw`, which
  // paints in logical coordinates.
  static QImage render(QSize logicalSize, qreal devicePixelRatio, const std::function<void(QPainter&)>& draw);
  // The same image, compared by what it shows.
  static bool samePixels(const QImage& a, const QImage& b);

 signals:
  void clicked();
};

}  // namespace vesk
