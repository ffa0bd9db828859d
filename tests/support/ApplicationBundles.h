#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

// An XML property list whose top level is a dictionary of these string entries.
inline std::string infoPlist(const std::vector<std::pair<std::string, std::string>>& strings,
                             const std::string& more = "") {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : strings) text += "  <key>" + key + "</key><string>" + value + "</string>\n";
  return text + more + "</dict>\n</plist>\n";
}

// The Info.plist of an ordinary application.
inline std::string applicationPlist(const std::string& identifier, const std::string& name = "") {
  std::vector<std::pair<std::string, std::string>> entries{{"CFBundlePackageType", "APPL"}};
  if (!identifier.empty()) entries.emplace_back("CFBundleIdentifier", identifier);
  if (!name.empty()) entries.emplace_back("CFBundleName", name);
  entries.emplace_back("CFBundleShortVersionString", "1.0");
  return infoPlist(entries);
}

}  // namespace vesk::test
