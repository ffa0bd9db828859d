/*
 * Builds a titled block for the detail popovers: a custom-painted header row on top and a vertical
 * layout for content below it. The title is localised and upper-cased once at construction and
 * handed to the header, which measures it when painting and splits the remaining width between two
 * hairlines. Widgets passed to add go into the inner layout and so stay under the header.
 */
#include "App/System/Detail/DetailSection.h"

#include <QPainter>
#include <QVBoxLayout>

#include "App/System/Detail/KeptText.h"
#include "Shared/Style/DetailStyle.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

constexpr int kTopPadding = 4;
constexpr int kTitleSpacing = 8;
constexpr double kTracking = 1.2;

QFont titleFont() {
  QFont font = DetailStyle::withWeight(DetailStyle::caption2(), QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
  return font;
}

// The header row: the title is never cut; the hairlines beside it share what is left.
class SectionHeader : public QWidget {
 public:
  SectionHeader(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFont(titleFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    QFontMetrics metrics(font());
    // Room for the text and its two side gaps, with nothing for the hairlines. As this is also the
    // minimum, a layout that respects it squeezes the hairlines away before it cuts the title.
    return {metrics.horizontalAdvance(text_) + 2 * kTitleSpacing, metrics.height() + kTopPadding};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // -1 means not measured yet. The text is fixed after construction, so only a font change calls
    // for measuring again.
    if (textWidth_ < 0 || font() != measuredFont_) {
      measuredFont_ = font();
      textWidth_ = QFontMetrics(measuredFont_).horizontalAdvance(text_);
    }
    const int textWidth = textWidth_;
    const int rowTop = kTopPadding;
    const int rowHeight = height() - kTopPadding;
    // At width 300 with an 84 pixel title each hairline gets (300 - 84 - 16) / 2 = 100 pixels: the
    // left one covers 0 to 99, the text starts at 108 and the right one at 200. The max stops a
    // narrow row from giving a negative width.
    const int hairline = std::max(0, (width() - textWidth - 2 * kTitleSpacing) / 2);
    const int midY = rowTop + rowHeight / 2;
    painter.fillRect(QRect(0, midY, hairline, 1), DetailStyle::quaternary(palette()));
    painter.fillRect(QRect(width() - hairline, midY, hairline, 1), DetailStyle::quaternary(palette()));
    painter.setPen(DetailStyle::tertiary(palette()));
    shown_.draw(painter, QRect(hairline + kTitleSpacing, rowTop, textWidth, rowHeight), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  KeptText shown_;
  QFont measuredFont_;
  int textWidth_ = -1;
};

}  // namespace

QString DetailSection::headerText(const char* titleKey) {
  // The lookup needs the key as written, so upper-casing comes after it and applies to the
  // translation.
  return QString::fromStdString(localized(titleKey)).toUpper();
}

DetailSection::DetailSection(const char* titleKey, QWidget* parent)
    : QWidget(parent), title_(headerText(titleKey)), content_(new QVBoxLayout) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(new SectionHeader(title_, this));
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(4);
  // content_ is created without a parent; adding it here gives it to the outer layout and makes
  // later widgets children of the section.
  stack->addLayout(content_);
}

void DetailSection::add(QWidget* widget) { content_->addWidget(widget); }

}  // namespace vesk
