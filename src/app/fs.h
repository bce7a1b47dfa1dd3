#pragma once
// File layer.
#include <cstdio>

// 0: operating-system files under the file-layer folder; 1: archive entries only.
void fsSetMode(int mode);
int fsGetMode();
// Opens a log or run file in the working data folder with a C stdio mode ("w", "a").
// Created owner-only, and never through a symbolic link left in its place. Null on failure.
FILE* fsOpenLogStdio(const char* name, const char* mode);
// Closes the archives, reporting entries still open.
void fsArchiveShutdown();
