#pragma once
// A locale whose decimal mark is a comma, built with localedef into a temporary folder when the
// machine has none installed. Null when neither works (the caller then runs in "C" only).
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const char* commaLocale()
{
    static const char* name = [] () -> const char* {
        const char* saved = setlocale(LC_ALL, nullptr);
        std::string restore = saved ? saved : "C";
        const char* result = nullptr;
        if (setlocale(LC_ALL, "de_DE.UTF-8")) {
            result = "de_DE.UTF-8";
        } else {
            const std::string dir = (std::filesystem::temp_directory_path() / ("vy7_locale_" + std::to_string(getpid()))).string();
            std::filesystem::create_directories(dir);
            const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
            static std::string made = dir;
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(made, ec);
            });
            if (std::system(cmd.c_str()) == 0) {
                setenv("LOCPATH", dir.c_str(), 1);
                if (setlocale(LC_ALL, "de_DE.UTF-8"))
                    result = "de_DE.UTF-8";
            }
        }
        setlocale(LC_ALL, restore.c_str());
        return result;
    }();
    return name;
}
