#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "App/DiskHistory/DiskGrowthScreen.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace vesk {

class DiskGrowthModel;

// The disk growth screen, "Where is disk space going?": the recording switch, the period, the
// monitor's failures, free space with its change and chart, the measured folders in the chosen
// order, and the alert switch. It reads everything from the model and redraws on each change;
// it writes only through the model's switches and its load request. Main thread.
class DiskGrowthView : public QWidget {
  Q_OBJECT
 public:
  struct Dependencies {
    std::function<double()> now;  // seconds since 2001
    std::string locale;
    // Opens a watched folder in the file manager.
    std::function<void(const std::filesystem::path&)> openFolder;
  };

  DiskGrowthView(DiskGrowthModel& model, Dependencies dependencies, QWidget* parent = nullptr);

  static QFont font(DiskGrowthScreen::Style style);
  static QColor color(DiskGrowthScreen::Tone tone, const QPalette& palette);

  const DiskGrowthScreen::Choices& choices() const { return choices_; }
  void setChoices(const DiskGrowthScreen::Choices& choices);

 protected:
  // Each time the screen comes into view it asks for the archive once.
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  QWidget* pieceWidget(const DiskGrowthScreen::Piece& piece, const DiskGrowthScreen::Screen& screen);
  QWidget* folderRow(const DiskGrowthScreen::FolderRow& row);
  QWidget* labelled(const std::string& text, const std::string& symbol, QFont font, const QColor& color);

  DiskGrowthModel& model_;
  Dependencies deps_;
  DiskGrowthScreen::Choices choices_;
  QCheckBox* tracking_;
  QButtonGroup* period_;
  QVBoxLayout* pieces_;
  QWidget* piecesBody_ = nullptr;
  QWidget* sortControls_;
  QComboBox* sortField_;
  QComboBox* sortDirection_;
  QVBoxLayout* rows_;
  QWidget* rowsBody_ = nullptr;
  QCheckBox* alerts_;
};

}  // namespace vesk
