#pragma once
#include <functional>
#include <stop_token>
#include <memory>

#include "App/System/Detail/CPUDetail.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

class MirroredRateChart;
class VolumeLabels;
class VolumeUsageBar;

// The disk content: a card for the root volume (name, read and write rates beside their
// history, a usage bar, free space, storage temperature), the buttons that open the cleanup
// window and the uninstaller, and the top processes.
class DiskDetail : public MetricContent {
  Q_OBJECT
 public:
  // The two windows the detail opens; a button whose function is missing stays disabled.
  struct Actions {
    std::function<void()> openCleanup;
    std::function<void()> openUninstaller;
    // Whether the uninstaller has an application to offer; blocks, so it is asked off the main
    // thread each time the detail comes on screen. Until it says yes the button is hidden (an
    // uninstaller with nothing to act on is not offered); none: the button always shows.
    std::function<bool(std::stop_token)> uninstallerHasApplications;
    // What the last check found, shared by the openings of one factory: a detail opens with the
    // button as it was, so a check that agrees moves nothing on screen. None: not kept.
    std::shared_ptr<bool> uninstallerOffered;
  };

  struct Model {
    bool hasDisk = false;
    QString volumeName;
    double writeRate = 0;
    double readRate = 0;
    std::vector<double> readHistory;
    std::vector<double> writeHistory;
    double usedFraction = 0;
    QColor usageColor;
    QString freeText;
    QString percentText;
    std::optional<RowModel> temperature;
  };

  // `labels` names the root volume.
  explicit DiskDetail(std::shared_ptr<const VolumeLabels> labels, Actions actions = {}, QWidget* parent = nullptr);

  // (total − available) / total; 0 when nothing is used or the total is 0.
  static double usedFraction(const DiskUsage& disk);
  // Blue below 0.7, orange below 0.9, red from 0.9; blue when the total is 0.
  static QColor usageColor(const DiskUsage& disk);
  static Model model(const DetailInputs& inputs, const QString& volumeName);
  // The label of the file system mounted at "/"; "Filesystem Root" when it has none or it
  // cannot be found. Blocks like the labels' lookup.
  static QString rootVolumeName(const VolumeLabels& labels);

  void apply(const DetailInputs& inputs) override;
  const QString& volumeName() const { return volumeName_; }

 private:
  std::shared_ptr<const VolumeLabels> labels_;
  BackgroundWork reads_{"app.halvendrik.Vesk.disk-detail"};
  QString volumeName_;
  QWidget* card_;
  QWidget* name_;
  QWidget* writeLegend_;
  QWidget* readLegend_;
  MirroredRateChart* chart_;
  VolumeUsageBar* bar_;
  QWidget* freeLabel_;
  QWidget* percentLabel_;
  RowList* temperature_;
  DetailInputs last_;
};

}  // namespace vesk
