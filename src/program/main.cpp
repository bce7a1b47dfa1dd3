#include "app/app.h"
#include "platform/plat_memory.h"
#include "platform/plat_process.h"

int main(int argc, char** argv)
{
    // The GL driver allocates and frees its vertex blocks per draw: keep them instead of
    // faulting fresh pages in thousands of times a frame.
    platKeepFreedMemory(uint64_t(64) << 20);
    platSetArgs(argc, argv);
    return WinMain(nullptr, nullptr, platGetCommandLine(), 1);
}
