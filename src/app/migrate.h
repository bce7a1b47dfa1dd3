#pragma once
// Migration of the former client's settings folder ("Harrowfield" in the user's documents).
// Main thread, during start-up, before the preferences load.
#include <string>

extern int appMigrateSettingsFlag; // 1: migrate at start-up

// 0 no old folder, or done; 1 the player chose to be asked again later; -1 a file-system
// error (a box was shown); -2 no documents folder (a box was shown).
int appMigrateOldSettings();

enum : int {
    APP_FO_MOVE = 1,
    APP_FO_COPY = 2,
    APP_FO_DELETE = 3,
    APP_FO_RENAME = 4,
};
// One silent file operation on paths of at most 260 characters (longer ones fail). A `from`
// ending in "/*.*" means the folder's contents.
bool appOldSettingsFileOp(const std::string& from, const std::string& to, int operation);
