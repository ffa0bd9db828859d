#pragma once
#include <QImage>
#include <QWidget>

#include "Core/Usage/Provider.h"

namespace vesk {

// A provider's logo in a size × size square: the full-colour logo, or the one-colour glyph
// that tinted widget modes colour as accent content. Hidden from accessibility.
class ProviderLogo : public QWidget {
 public:
  ProviderLogo(Provider provider, bool fullColor, int size, QWidget* parent = nullptr);

  // "ClaudeLogo", "ClaudeGlyph", "CodexLogo", "CodexGlyph".
  static const char* assetName(Provider provider, bool fullColor);
  // The logo drawn at `size` device-independent pixels (glyphs in `tint`).
  static QImage image(Provider provider, bool fullColor, int size, const QColor& tint = Qt::black,
                      qreal devicePixelRatio = 1);

  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Provider provider_;
  bool fullColor_;
  int size_;
};

}  // namespace vesk
