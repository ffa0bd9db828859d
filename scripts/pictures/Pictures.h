#pragma once
// Where the pictures go: the folder VESK_PICTURES names (scripts/write-pictures.sh sets it).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <chrono>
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

// Runs the event loop for `time` so that what a view loads or lays out late is in its picture.
// A person looks at these pictures, so a fixed while is fine here; the tests wait for events.
inline void settle(std::chrono::milliseconds time) {
  QDeadlineTimer deadline(time);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (!deadline.hasExpired());
}

}  // namespace vesk::pictures
