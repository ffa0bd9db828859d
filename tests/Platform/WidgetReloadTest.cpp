#include "Platform/WidgetReload.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

using namespace vesk;

TEST(WidgetReload, TheWidgetHostHearsTheKind) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  sd_bus* bus = nullptr;
  ASSERT_GE(sd_bus_open_user(&bus), 0);
  std::optional<std::string> heard;
  auto onSignal = [](sd_bus_message* message, void* context, sd_bus_error*) {
    const char* kind = nullptr;
    if (sd_bus_message_read(message, "s", &kind) >= 0 && kind) *static_cast<std::optional<std::string>*>(context) = kind;
    return 0;
  };
  std::string match = std::string("type='signal',interface='") + WidgetReload::kInterface + "',member='" +
                      WidgetReload::kMember + "'";
  ASSERT_GE(sd_bus_add_match(bus, nullptr, match.c_str(), onSignal, &heard), 0);
  while (sd_bus_process(bus, nullptr) > 0) {
  }

  ASSERT_TRUE(WidgetReload::request(WidgetReload::kAISessionsWidget));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!heard && std::chrono::steady_clock::now() < deadline) {
    if (sd_bus_process(bus, nullptr) == 0) sd_bus_wait(bus, 100'000);
  }
  EXPECT_EQ(heard, "AISessionsWidget");
  sd_bus_flush_close_unref(bus);
}
