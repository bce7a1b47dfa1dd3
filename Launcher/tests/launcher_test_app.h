#pragma once
// The one QApplication of the launcher's test program: on the X server when there is one (the
// tests run under Xvfb), else off screen. Kept for the life of the process.
#include <QApplication>

#include <cstdlib>

inline QApplication& launcherTestApp()
{
    static int argc = 1;
    static char name[] = "launcher_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", getenv("DISPLAY") ? "xcb" : "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}
