#pragma once
// Process-level services: the command-line text, the Steam runtime, COM and DPI stand-ins.

// Records the program's arguments; main calls it before anything else.
void platSetArgs(int argc, char** argv);
// The whole command line as one text, the program name first (quoted when it has a space),
// then the arguments separated by single spaces.
const char* platGetCommandLine();

// The Steam runtime isn't on this platform: starting it always fails.
bool platSteamInit(const char* interfaceVersion);
void platSteamShutdown();

// Nothing to initialise here; kept so the start-up order reads the same. Returns 0.
long platComInitialize();
void platComUninitialize();
void platSetDpiAware();
