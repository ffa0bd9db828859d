#pragma once
// Reading the cleanup window's blocks in tests: by name, by text, all of a tree.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "App/FileLists/CleanupBlock.h"

namespace vesk::test {

inline void walk(const std::vector<CleanupBlock>& blocks, const std::function<void(const CleanupBlock&)>& visit) {
  for (const CleanupBlock& block : blocks) {
    visit(block);
    walk(block.children, visit);
    walk(block.content, visit);
  }
}

// The first block named `name`, or one whose name starts with it when it ends in ':'.
inline const CleanupBlock* find(const std::vector<CleanupBlock>& blocks, std::string_view name) {
  const CleanupBlock* found = nullptr;
  walk(blocks, [&](const CleanupBlock& block) {
    if (!found && (block.name == name || (name.ends_with(':') && block.name.starts_with(name)))) found = &block;
  });
  return found;
}

inline std::vector<const CleanupBlock*> findAll(const std::vector<CleanupBlock>& blocks, std::string_view name) {
  std::vector<const CleanupBlock*> found;
  walk(blocks, [&](const CleanupBlock& block) {
    if (block.name == name || (name.ends_with(':') && block.name.starts_with(name))) found.push_back(&block);
  });
  return found;
}

// Every text and value, in order.
inline std::vector<std::string> texts(const std::vector<CleanupBlock>& blocks) {
  std::vector<std::string> all;
  walk(blocks, [&](const CleanupBlock& block) {
    if (!block.text.empty()) all.push_back(block.text);
    if (!block.value.empty()) all.push_back(block.value);
    for (const std::string& choice : block.choices) all.push_back(choice);
  });
  return all;
}

inline bool hasText(const std::vector<CleanupBlock>& blocks, std::string_view text) {
  for (const std::string& each : texts(blocks))
    if (each == text) return true;
  return false;
}

// The block whose text is `text`.
inline const CleanupBlock* withText(const std::vector<CleanupBlock>& blocks, std::string_view text) {
  const CleanupBlock* found = nullptr;
  walk(blocks, [&](const CleanupBlock& block) {
    if (!found && block.text == text) found = &block;
  });
  return found;
}

}  // namespace vesk::test
