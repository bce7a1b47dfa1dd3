#pragma once
// The client's eight folders, fixed at start-up.
//
// Folders are UTF-8 texts without a trailing separator. Where the client names Windows known
// folders, these stand in: the user's documents folder is $XDG_DATA_HOME (~/.local/share), the
// machine-wide application data folder is $XDG_STATE_HOME (~/.local/state). The install folder
// is the folder of the running program; VY7_ARCHIVE_DIR, when set, names the archive folder in
// place of install/quilarc.
#include <string>

extern std::string appInstallDir;
extern std::string appDataDir;       // install/data
extern std::string appDocsDir;       // install/docs, else the user folder
extern std::string appArchiveDir;    // install/quilarc
extern std::string appWorkDataDir;   // logs and run files: state/MorvZoduve, else the user working folder
extern std::string appUserDir;       // data/MorvZoduve
extern std::string appScreenshotDir; // user/screenshots, else the user folder
extern std::string appUserWorkDir;   // user/bin, else the user folder

// 1 (the default): the program file "VY7" must be in the install folder. Tests clear it.
extern int appCheckProgramFile;

// Computes and creates the folders and publishes them; returns 1. When the install is unusable
// it shows the "File System." box with the failure's code and ends the process with exit code 0.
// Main thread, before any other thread.
int appResolveClientDirs();
// Under "steamlogin": the working data folder becomes the user working folder.
void appUseUserDataFolder();

// The user's cache folder for files the client rebuilds from its data ($XDG_CACHE_HOME, else
// ~/.cache, then "MorvZoduve"), created when missing; empty when neither is set or it can't be
// made. Read on every call, so tests can point it elsewhere.
std::string appGetCacheDir();

// The user's documents folder ($XDG_DATA_HOME, else ~/.local/share), created when missing;
// empty when neither is set. Read on every call.
std::string appGetDocumentsFolder();

// Folder of the running program (its path cut at the last separator); false when unknown.
bool appGetProgramFolder(std::string& out);
// The process's current folder; empty when there is none.
std::string appGetCurrentFolder();

// Wide-text helpers of the folder code. Each handles null and empty input as empty.
// Converts to UTF-8 into buf, at most size - 1 bytes, always terminated inside the buffer; cuts
// at a whole character. Returns the bytes written (0 for size 0 or a text that doesn't convert).
size_t wstrToMultibyte(const char16_t* text, char* buf, size_t size);
// Copies into a wide buffer of the given capacity (terminator included); returns the length.
size_t wstrCopyOut(const char16_t* text, char16_t* buf, size_t capacity);
std::string wstrToUtf8(const std::u16string& text);
// Widens each byte of text, at most most bytes, into out; returns the new length.
size_t strToWstrN(const char* text, std::u16string& out, size_t most);
// UTF-8 to UTF-16; invalid input gives an empty text.
void strToWstr(const char* text, std::u16string& out);
