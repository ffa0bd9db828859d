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

// Hostile Info.plists: XML nested `levels` arrays deep, and a binary list whose top-level
// dictionary holds itself under the key "a".
inline std::string deeplyNestedPlist(int levels) {
  std::string deep = "<plist><dict><key>CFBundlePackageType</key><string>APPL</string><key>x</key>";
  for (int level = 0; level < levels; ++level) deep += "<array>";
  for (int level = 0; level < levels; ++level) deep += "</array>";
  return deep + "</dict></plist>";
}

inline std::string selfContainingBinaryPlist() {
  std::string bytes = "bplist00";
  bytes.append("\xD1\x01\x00", 3);  // object 0: a dictionary, key object 1, value object 0
  bytes += "\x51" "a";      // object 1: the string "a"
  const std::size_t table = bytes.size();
  bytes += '\x08';
  bytes += '\x0B';
  std::string trailer(32, '\0');
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = 2;
  trailer[31] = static_cast<char>(table);
  return bytes + trailer;
}

}  // namespace vesk::test
