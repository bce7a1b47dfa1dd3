#pragma once
// Archive presence check and version report.

// Ends the program through dmsFatal when no archive can be opened.
void appArchiveCheck();
// Logs the program version and memory; 0 when the version record is missing.
int appVersionReport();
