#include "patch_download.h"

#include "launcher.h"

std::atomic<bool> downloadActive{false};

// stand-in: the patch download replaces it; this one only marks the download closed
void CloseDownload()
{
    downloadActive = false;
    launcherFlags |= patchIdle;
}
