#pragma once
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace vesk {

// A titled group of a detail popover: the upper-cased title centred between two hairlines,
// then the content stacked below.
class DetailSection : public QWidget {
  Q_OBJECT
 public:
  // `titleKey` is looked up in the string table.
  explicit DetailSection(const char* titleKey, QWidget* parent = nullptr);

  // The text the header shows: the localised title in upper case.
  static QString headerText(const char* titleKey);

  QString title() const { return title_; }
  // Adds `widget` under the previous content item; the section takes ownership.
  void add(QWidget* widget);
  QVBoxLayout* contentLayout() const { return content_; }

 private:
  QString title_;
  QVBoxLayout* content_;
};

}  // namespace vesk
