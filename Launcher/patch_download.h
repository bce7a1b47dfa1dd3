#pragma once
// The patch download the server may ask for before a game starts.
#include <atomic>

// A download has begun and has not been closed; always the opposite of the patchIdle flag.
extern std::atomic<bool> downloadActive;
// Ends the download and restores the dialog.
void CloseDownload();
