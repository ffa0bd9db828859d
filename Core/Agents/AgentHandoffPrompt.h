#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/System/SystemMetric.h"
#include "Platform/Url.h"

namespace vesk {

// The plain-text prompt that hands a problem of this machine to an AI: an agent session that
// runs commands itself, or a web chat whose user runs them. Process names are cleaned and
// fenced as data, and the working rules ask for read-only diagnosis first.
namespace AgentHandoffPrompt {

enum class Audience { agent = 0, web = 1 };

// One finding as the prompt lists it: an insight's title and detail.
struct Finding {
  std::string title;
  std::string detail;
};

inline constexpr std::size_t kMaxCharacters = 3500;
inline constexpr std::size_t kMaxNameCharacters = 60;
inline constexpr std::size_t kMaxProcesses = 8;

// The whole prompt, lines joined by "\n", cut to its first 3500 user-perceived characters.
// `processNames` are the top processes' names, heaviest first, as the sampler read them; the
// same names are cleaned wherever a finding's detail quotes them.
std::string make(SystemMetric metric, const std::vector<std::string>& summary, const std::vector<Finding>& findings,
                 const std::vector<std::string>& processNames, std::string_view machine, Audience audience);

// The five numbered working rules for an audience, localised.
std::vector<std::string> steps(Audience audience);

// A process name made safe to paste: control and format characters and backticks become
// spaces, spaces and tabs are trimmed, and a name over 60 characters is cut with "…".
std::string sanitize(std::string_view name);

}  // namespace AgentHandoffPrompt

// The web chats offered when no agent app can start a session, in offering order.
enum class WebChat { claude, chatGPT };
inline constexpr WebChat kAllWebChats[] = {WebChat::claude, WebChat::chatGPT};

// The chat's start page: Claude's new-chat page, ChatGPT's start page.
Url webChatURL(WebChat chat);

}  // namespace vesk
