#pragma once
// Game session start-up and shutdown: every subsystem started in its order once the window and
// the device exist, the login to the game server with the launcher's one-time password (or an
// offline start), and the shutdown in reverse. Also the world scale, the fog values, the near
// plane and the terrain-file reader of the strategic database. Main thread only.
#include <cstdint>
#include <string>

struct SdmStrat;

// 1 while logged in to the game server: the one online flag, which the areas below read as
// clientZoduve (net/online.h).
extern int& rnmainOnline;
// The scene fog colour (red in the low byte): the sky writes its horizon colour here each update.
extern uint32_t sceneFogColor;
// World units per metre.
extern float rnmainWorldScale;

// Starts the session: 1 when it runs, 0 when start-up must stop (the window creation then
// fails). Whatever was started before a failure is torn down by rnmainKill.
int rnmainInit();
// Tears down, in reverse order, what rnmainInit started, and clears the running flag. Runs once
// per start-up, also after a failed one, and must run while the device still exists; later
// calls do nothing.
void rnmainKill();
// True from the first step of rnmainInit until rnmainKill.
bool rnmainIsStarted();

// Logs in to the game server (the interface's "connecttoarena"); throws ClientNetError.
void rnmainConnectToArena();
// The game server target that rnmainConnectToArena logs in to (the server address record).
void rnmainSetGameServer(uint32_t address, uint16_t port, uint32_t oneTimePassword);
// The one-time mode start without a login (the interface's "startofflinemode").
void rnmainStartOfflineMode();
// Loads the first interface view and notes it in the marker record.
void initPersonaList();
// The first view's name for the current state (online: by the host's "play_mode").
const char* rnmainPersonaView();

// Fog: start and end become the display's fog values and render states 34/178 (colour), 36
// (start) and 37 (end). Both return 1.
int rnmainSetFog(uint32_t colour, float start, float end);
int rnmainGetFog(uint32_t* colour, float* start, float* end);
// Near plane set by the sky; the getter writes only through a non-null pointer. Return 0.
int rnmainSetNearPlane(float value);
int rnmainGetNearPlane(float* value);
// The frame loop's forms.
int rnmainIsOnline();
float rnmainGetNearPlane();
float rnmainGetFogEnd();

// "terrain/%04x_%04x.sdm", each coordinate as its 16-bit two's complement.
std::string rnmainTerrainFileName(int x, int y);
// Reads the strategic block of cell (x, y) through the file layer (mode is fsOpen's quiet
// flag). 0, or -1 when the file is absent, ends early or holds counts past its size. The reader
// start-up registers with the strategic database.
int rnmainTerrainFileReader(int x, int y, SdmStrat* out, int mode);
// The same reader under the name the game-server client's side knows it by.
int rnmainLoadStratTable(int x, int y, SdmStrat* out, int mode);
