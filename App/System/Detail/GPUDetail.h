#pragma once
#include "App/System/Detail/CPUDetail.h"

namespace vesk {

// The graphics processor's content: the device ring (with renderer and tiler rings where the
// driver reports them; Linux drivers do not), usage history, the graphics facts and utilisation
// figures.
class GPUDetail : public MetricContent {
  Q_OBJECT
 public:
  struct Model {
    std::optional<RingModel> renderer;  // none: not reported, ring and row left out
    RingModel device;
    std::optional<RingModel> tiler;
    std::vector<double> history;
    std::vector<RowModel> details;
  };

  explicit GPUDetail(QWidget* parent = nullptr);

  // Blue below 0.7, orange below 0.9, red from 0.9.
  static QColor utilizationColor(double fraction);
  static Model model(const DetailInputs& inputs);
  void apply(const DetailInputs& inputs) override;

 private:
  Ring* renderer_;
  Ring* device_;
  Ring* tiler_;
  UsageAreaChart* chart_;
  RowList* details_;
};

}  // namespace vesk
