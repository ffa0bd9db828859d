#pragma once
#include <QGuiApplication>

namespace vesk::test {

// The Qt application object the drawing tests need for fonts; offscreen, created once.
inline QGuiApplication& guiApp() {
  static QGuiApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vesk-tests";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

}  // namespace vesk::test
