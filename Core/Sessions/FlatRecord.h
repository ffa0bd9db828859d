#pragma once
#include <optional>
#include <string_view>

#include "Core/Sessions/AgentSession.h"

// A session record as the hook writes it, read in one pass without building a JSON value: one
// object of strings and numbers.
namespace vesk::FlatRecord {

// The record, or none where this reader is not sure of the text (an escape other than the
// one-letter ones, a repeated or unknown-typed member, null, a nested value, a byte order mark,
// any text that is not JSON): such a text is the full parser's. It never accepts what the parser
// refuses, and what it accepts it reads to the same values.
std::optional<AgentSession> read(std::string_view text);

}  // namespace vesk::FlatRecord
