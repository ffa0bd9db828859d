#pragma once
#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>

namespace vesk {

// A name or path from the disk: plain text whatever it holds, wrapped anywhere (paths have no
// spaces to wrap at), at most `maxLines` lines high (0: as many as it needs), and selectable
// for copying when asked. Its height follows its width.
class WrappingText : public QPlainTextEdit {
  Q_OBJECT
 public:
  WrappingText(const QString& text, const QFont& font, const QColor& color, bool selectable, int maxLines,
               QWidget* parent = nullptr);

  // The lines `text` takes in `font` at `width`, at least one.
  static int lineCount(const QString& text, const QFont& font, int width);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int maxLines_;
};

}  // namespace vesk
