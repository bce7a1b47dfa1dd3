/*
 * Keeps the command line as one string for the whole process; the Steam, COM and DPI functions are
 * stubs.
 */
#include "platform/plat_process.h"

#include <cstring>
#include <string>

namespace {
std::string g_commandLine;
}

void platSetArgs(int argc, char** argv)
{
    g_commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            g_commandLine += ' ';
        if (i == 0 && strchr(argv[i], ' ')) {
            g_commandLine += '"';
            g_commandLine += argv[i];
            g_commandLine += '"';
        } else {
            g_commandLine += argv[i];
        }
    }
}

// Points into the stored string, so a later platSetArgs call can invalidate it.
const char* platGetCommandLine() { return g_commandLine.c_str(); }

bool platSteamInit(const char*) { return false; }
void platSteamShutdown() {}

long platComInitialize() { return 0; }
void platComUninitialize() {}
void platSetDpiAware() {}
