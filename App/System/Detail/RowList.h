#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace vesk {

class InfoRow;

// What one InfoRow shows.
struct RowModel {
  QString label;
  QString value;
  std::optional<QColor> swatch;
  bool operator==(const RowModel&) const = default;
};

// A stack of InfoRows kept in step with a list of row models; rows are reused while the
// labels stay the same, so a new sample only changes the values.
class RowList : public QWidget {
  Q_OBJECT
 public:
  explicit RowList(QWidget* parent = nullptr);
  void setRows(std::vector<RowModel> rows);
  const std::vector<RowModel>& rows() const { return rows_; }

 private:
  std::vector<RowModel> rows_;
  std::vector<InfoRow*> widgets_;
};

}  // namespace vesk
