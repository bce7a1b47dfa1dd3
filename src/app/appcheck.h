#pragma once
// Archive presence check and version report.
#include <cstdint>

struct AppBuildInfo {
    const char* version;
    const char* platform;
    const char* commitA;
    const char* commitB;
};
// Filled by appVersionReport.
extern AppBuildInfo appBuildInfo;

// Opens every file of the archive folder whose name ends in ".vy7" (case as written). Ends the
// program through dmsFatal when the folder has no files, none is an archive, or one can't be
// opened.
void appArchiveCheck();
// Logs the program's identity and the machine's memory. 0 when the version record is missing.
int appVersionReport();
// value as four upper-case hexadecimal digits; out holds at least 5 bytes.
void appHex4(char* out, uint16_t value);
