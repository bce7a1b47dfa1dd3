#pragma once
// Program entry and the small process services other subsystems call.
#include <cstdint>
#include <string>

#include "platform/plat_registry.h"

struct PlatThread;
struct PlatMutex;

// The whole life of the client on the main thread. 0 when a start-up step fails, else the
// code of the quit message.
int WinMain(void* instance, void* prevInstance, const char* commandLine, int showCommand);

extern int appRunning;             // 1 while the main loop runs
// The exit status of a start-up that stopped for want of data (a missing file, a terrain that
// doesn't exist); 0 for the other stops (a refused login, a closed box).
extern int appStartExitCode;
extern int appLongFrameMs;         // frames longer than this are logged
extern float appIdentityMatrix[16];

void appSetWorkingDirectory();
void appResetLogFile();
// The script "quit": removes the marker file, saves the preferences, closes the window, exits 0.
[[noreturn]] void appMarkerFileQuit();
// The same without ending the process: the posted close message ends the frame loop and the
// session shuts down in order (exit code 0).
void appMarkerFileRequestQuit();

bool steamInit();
void steamShutdown();
bool steamIsAvailable();

// The machine identifier without dashes; empty when it can't be read.
std::string appMachineId();
void appGetCursorClientPos(int* x, int* y);
void appSetCursorClientPos(int x, int y);
int64_t appMicroseconds();

PlatThread* thrCreateThread(void (*start)(void*), void* param);
PlatMutex* thrCreateMutex();
// Handles are mutexes or threads. Closing a thread's handle lets it run on; waiting on a
// thread returns once it has ended; waiting on a mutex takes it.
void thrCloseHandle(PlatMutex* mutex);
void thrCloseHandle(PlatThread* thread);
void thrWaitForObject(PlatMutex* mutex);
void thrWaitForObject(PlatThread* thread);
void thrReleaseMutex(PlatMutex* mutex);
uint32_t thrProcessId();

bool regReadValue(PlatRegRoot root, const std::string& subKey, const std::string& name, std::u16string& out);

// The command line as logged: the one-time password's value is masked.
std::string appMaskCommandLine(const char* commandLine);

// At an online start, before this run's file exists: finds the marker files left by earlier
// runs, asks (by app.crashreportingoption: 0 ask, 1 send, other don't send) whether to
// report the newest on `endpoint`, and removes them. A file that can't be read is renamed
// with ".unreadable" so it no longer holds up the clean-up. False when there was nothing to
// report or the newest couldn't be read.
bool appIncompleteShutdownPrompt(int endpoint);
