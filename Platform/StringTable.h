#pragma once
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk {

// User-facing texts are looked up under their English reference text. Without a table for
// the user's language the English text is the answer.
class StringTable {
 public:
  static StringTable& shared();

  std::string lookup(std::string_view english) const;
  // Loads a JSON object {"English": "Translation", …}; returns false when unreadable.
  bool load(const std::string& path);
  void set(std::string english, std::string translation);
  void clear();

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::string, std::less<>> entries_;
};

// Shorthand used by the views: localized("Memory").
inline std::string localized(std::string_view english) { return StringTable::shared().lookup(english); }

}  // namespace vesk
