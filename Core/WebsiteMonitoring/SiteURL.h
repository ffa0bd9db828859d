#pragma once
#include <optional>
#include <string_view>

#include "Core/WebsiteMonitoring/WebAddress.h"

// Turns what the user typed into the address field into a site's address.
namespace vesk::SiteURL {

// Trims white space and line breaks; refuses empty text and text with white space inside; puts
// "https://" in front when no "://" names a scheme; then requires an http or https address with
// a host and without user name or password. Port, path, query and fragment stay as typed.
std::optional<WebAddress> normalized(std::string_view input);

}  // namespace vesk::SiteURL
