#pragma once
// Head tracker: the tracker maker's client library, bound by entry point, and its three head
// rotations as input action codes.
//
// This system has no tracker library: the default loader loads nothing, so the tracker stays
// inactive. A loader (a later back end, or a test's fake) gets only an absolute library path.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

struct PlatWindow;

enum : int { NP_OK = 0, NP_ERR_DLL_NOT_FOUND = 4 };
enum : uint16_t { NP_PROFILE_ID = 3301, NP_DATA_FIELDS = 6 };

// The data record the library fills (only the first fields are read).
struct NpTrackData {
    uint16_t status;         // 0: data is flowing
    uint16_t frameSignature; // changes with every camera frame
    uint32_t options;
    float roll;
    float pitch;
    float yaw;
    float rest[15];
};
static_assert(offsetof(NpTrackData, frameSignature) == 2);
static_assert(offsetof(NpTrackData, roll) == 8);
static_assert(offsetof(NpTrackData, pitch) == 12);
static_assert(offsetof(NpTrackData, yaw) == 16);

struct NpSignature {
    char library[200];
    char application[200];
};
static_assert(sizeof(NpSignature) == 400);

// The library's entry points; any may be null (its wrapper then answers 4).
struct NpClientEntryPoints {
    int (*GetSignature)(NpSignature* signature);
    int (*RegisterWindowHandle)(PlatWindow* window);
    int (*UnregisterWindowHandle)();
    int (*RegisterProgramProfileID)(uint16_t profile);
    int (*QueryVersion)(uint16_t* version);
    int (*RequestData)(uint16_t fields);
    int (*GetData)(NpTrackData* data);
    int (*StartCursor)();
    int (*StopCursor)();
    int (*StartDataTransmission)();
    int (*StopDataTransmission)();
};

// Loads the library at an absolute path and returns its entry points, or null. The loader
// must refuse a file that is not owned by the administrator or writable by others.
using NpClientLoader = const NpClientEntryPoints* (*)(const std::string& absolutePath);
// Null restores the default (loads nothing).
void npclientSetLoader(NpClientLoader loader);

// The signature texts a genuine library returns.
extern const char npclientLibrarySignature[];
extern const char npclientApplicationSignature[];

// The folder the tracker software registered (HKCU "Software\NaturalPoint\NATURALPOINT\NPClient
// Location", "Path"), or "Error" when it is missing.
std::u16string npclientGetLocation();
// NP_OK when the library was loaded and verified and its entry points bound, else 4.
int npclientLoad();

int NP_RegisterWindowHandle(PlatWindow* window);
int NP_UnregisterWindowHandle();
int NP_RegisterProgramProfileID(uint16_t profile);
int NP_QueryVersion(uint16_t* version);
int NP_RequestData(uint16_t fields);
int NP_GetSignature(NpSignature* signature);
int NP_GetData(NpTrackData* data);
int NP_StartCursor();
int NP_StopCursor();
int NP_StartDataTransmission();
int NP_StopDataTransmission();

// Load, register, request data and start it; the tracker becomes active when all succeed.
void dimainStartHeadTracker();
bool npclientIsActive();
// The frame step of the poll: a new frame queues the three rotations.
void npclientReadFrame();
// Forgets the library and the active flag (shutdown and tests).
void npclientReset();
