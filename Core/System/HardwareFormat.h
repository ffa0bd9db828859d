#pragma once
#include <string>
#include <string_view>

namespace vesk {

// The texts the processor and graphics details show for hardware facts.
namespace HardwareFormat {
// "3.50 GHz": always gigahertz with two fraction digits, in the given locale.
std::string frequency(double megahertz, std::string_view locale);
// "Performance cores", "Efficiency cores", "Super cores"; other names unchanged.
std::string clusterName(std::string_view name);
}  // namespace HardwareFormat


}  // namespace vesk
