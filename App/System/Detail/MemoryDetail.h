#pragma once
#include "App/System/Detail/CPUDetail.h"

namespace vesk {

class PressureGauge;
class StackedBar;

// The memory content: pressure gauge and used ring, usage history, the composition of memory
// and the top processes. Without a memory part only the top processes are shown.
class MemoryDetail : public MetricContent {
  Q_OBJECT
 public:
  struct Model {
    bool hasMemory = false;
    double pressure = 0;
    MemoryPressureLevel level = MemoryPressureLevel::normal;
    RingModel used;
    std::vector<double> history;
    RowModel usedRow;
    std::vector<RingSegment> bar;
    std::vector<RowModel> rows;
  };

  explicit MemoryDetail(QWidget* parent = nullptr);

  // App, kernel and compressed memory as shares of the total (of 1 byte when it is 0), uncapped.
  static std::vector<RingSegment> usedSegments(const MemoryUsage& memory);
  static Model model(const DetailInputs& inputs);
  void apply(const DetailInputs& inputs) override;

 private:
  QWidget* memoryItems_;
  PressureGauge* gauge_;
  Ring* ring_;
  UsageAreaChart* chart_;
  RowList* usedRow_;
  StackedBar* bar_;
  RowList* rows_;
};

}  // namespace vesk
