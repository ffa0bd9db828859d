#pragma once
// Where the pictures go: the folder VESK_PICTURES names (scripts/write-pictures.sh sets it).
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>

namespace vesk::pictures {

inline QString folder() {
  const char* folder = std::getenv("VESK_PICTURES");
  return folder ? QString::fromUtf8(folder) : QString();
}

// Saves `picture` as "<name>.png" in the folder.
inline void save(const QImage& picture, const QString& name) {
  ASSERT_FALSE(folder().isEmpty()) << "VESK_PICTURES names no folder";
  ASSERT_FALSE(picture.isNull()) << name.toStdString();
  ASSERT_TRUE(picture.save(folder() + "/" + name + ".png")) << name.toStdString();
}

}  // namespace vesk::pictures
