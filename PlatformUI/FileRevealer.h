#pragma once
#include <filesystem>
#include <functional>

namespace vesk {

// Shows an item in the desktop's file manager: its folder, with the item selected where the file
// manager can. Main thread.
class FileRevealer {
 public:
  enum class Outcome {
    Selected,      // a file manager shows the item selected
    FolderOpened,  // no file manager took it: the item's folder was handed to the desktop's opener
    Failed,        // neither could be asked, or the path is not absolute
  };
  using Completion = std::function<void(Outcome)>;

  virtual ~FileRevealer() = default;
  // Whether a file manager or the desktop's opener can be asked at all.
  virtual bool isAvailable() const = 0;
  // Shows `item` (an absolute path). `done` (may be empty) runs on the main thread with the
  // outcome.
  virtual void reveal(const std::filesystem::path& item, Completion done) = 0;
};

}  // namespace vesk
