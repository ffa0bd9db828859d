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

  // A picture drawn for a square slot `side` device pixels wide and high.
  using Picture = std::function<QImage(int side)>;
  // The slot sizes hosts use (16 px panels up to 2× scaled 32 px ones); each is drawn on its
  // own rather than scaled, so strokes and digits stay on whole pixels.
  static constexpr int kPictureSides[] = {16, 22, 24, 32, 44, 48, 64};
  // The side an item offers when it can give the host only one picture.
  static constexpr int kSinglePictureSide = 44;

  // `image` carries its device pixel ratio. Implementations hand it to the desktop only when
  // its pixels differ from the last one.
  virtual void setImage(const QImage& image) = 0;
  // Shows `picture`: items that can offer several sizes draw one per slot size; the others
  // show the picture drawn for kSinglePictureSide.
  virtual void setPicture(const Picture& picture) { setImage(picture(kSinglePictureSide)); }
  virtual void setToolTip(const QString& text) = 0;
  // A short text that hosts able to show labels put next to the picture; others ignore it.
  virtual void setLabel(const QString& text) { (void)text; }
  virtual void setVisible(bool visible) = 0;
  virtual bool isVisible() const = 0;
  // The item's place on screen in global coordinates; none when the desktop does not say
  // (StatusNotifierItem hosts never do).
  virtual std::optional<QRect> geometry() const = 0;
  // Whether a new picture costs the desktop little. False where the panel, another process,
  // fetches and redraws every new picture: animations rest there and pictures change only with
  // what they show.
  virtual bool showsAnimation() const { return true; }
  // Whether the host shows the label next to the picture, so the label can carry the value and
  // the picture need not repeat it.
  virtual bool showsLabel() const { return false; }

  // Renders a transparent image of `logicalSize` at `devicePixelRatio` with `draw`, which
  // paints in logical coordinates.
  static QImage render(QSize logicalSize, qreal devicePixelRatio, const std::function<void(QPainter&)>& draw);
  // The same image, compared by what it shows.
  static bool samePixels(const QImage& a, const QImage& b);

 signals:
  void clicked();
  // showsAnimation() or showsLabel() changed: the item moved to another host, or learned
  // which host shows it.
  void hostChanged();
};

}  // namespace vesk
