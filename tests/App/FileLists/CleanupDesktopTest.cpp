// Where the windows open the Trash.
#include "App/FileLists/CleanupDesktop.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(CleanupDesktopTest, TheTrashIsTheFileManagersOrItsFolder) {
  EXPECT_EQ(CleanupDesktop::trashLocation(true, "/home/u/.local/share"), QUrl("trash:///"));
  EXPECT_EQ(CleanupDesktop::trashLocation(false, "/home/u/.local/share"),
            QUrl::fromLocalFile("/home/u/.local/share/Trash/files"));
}

}  // namespace
}  // namespace vesk
