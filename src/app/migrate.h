#pragma once
// Migration of the former client's settings folder.

extern int appMigrateSettingsFlag; // 1: migrate at start-up

// 0 when nothing was done or it worked; -1 when copying failed.
int appMigrateOldSettings();
