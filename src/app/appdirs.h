#pragma once
// The client's eight folders, fixed at start-up.
#include <string>

extern std::string appInstallDir;
extern std::string appDataDir;
extern std::string appDocumentsDir;
extern std::string appArchiveDir;
extern std::string appWorkDataDir; // logs and run files
extern std::string appUserDir;
extern std::string appScreenshotDir;
extern std::string appUserWorkDir;

// Fills the eight folders, creating the writable ones.
void appResolveClientDirs();
// Under "steamlogin": moves the working data into the user data folder.
void appUseUserDataFolder();
