/*
 * Keeps translations in one map guarded by a mutex, with a process-wide instance built on first
 * use.
 */
#include "Platform/StringTable.h"

#include "Platform/JsonFile.h"

namespace vesk {

StringTable& StringTable::shared() {
  static StringTable table;
  return table;
}

std::string StringTable::lookup(std::string_view english) const {
  std::lock_guard guard(lock_);
  auto found = entries_.find(english);
  // Returned as a copy, since the entry may change once the lock is released.
  return found == entries_.end() ? std::string(english) : found->second;
}

bool StringTable::load(const std::string& path) {
  auto table = JsonFile::read(path);
  if (!table || !table->is_object()) return false;
  // Taken only after parsing, so lookups do not wait for the file. Entries merge into the existing
  // ones.
  std::lock_guard guard(lock_);
  for (const auto& [english, translation] : table->items()) {
    if (translation.is_string()) entries_[english] = translation.get<std::string>();
  }
  return true;
}

void StringTable::set(std::string english, std::string translation) {
  std::lock_guard guard(lock_);
  entries_[std::move(english)] = std::move(translation);
}

void StringTable::clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

}  // namespace vesk
