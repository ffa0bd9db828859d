#pragma once
#include <cstdint>
#include <string>

namespace vesk {

// A chat the Telegram bot heard from: Telegram's chat id and a name to show (plain text).
struct TelegramChat {
  std::int64_t id = 0;
  std::string name;

  bool operator==(const TelegramChat&) const = default;
};

}  // namespace vesk
