/*
 * Finds a head tracker's client library, checks who it says it is, and turns its frames into input
 * action codes. npclientLoad takes a folder from the registry, passes an absolute path to the
 * current loader and binds the returned table once the signature matches. The NP_ wrappers call
 * through that bound table, so before binding they answer NP_ERR_DLL_NOT_FOUND.
 * dimainStartHeadTracker has to run first and set the active flag; until then npclientReadFrame,
 * meant to be polled, returns at once.
 */
#include "input/npclient.h"

#include "input/dimain.h"
#include "platform/plat_registry.h"

#include <cmath>
#include <cstring>
#include <limits>

// Stand-ins until a back end supplies the texts its vendor publishes; no library loads here.
const char npclientLibrarySignature[] = "head tracker client library\n";
const char npclientApplicationSignature[] = "head tracker application\n";

namespace {

// All entry points are null here. The wrappers test the single entry but not the table pointer, so
// g.entry must point at this table rather than be null.
const NpClientEntryPoints kUnbound{};

struct TrackerState {
    const NpClientEntryPoints* entry = &kUnbound;
    bool active = false;
    // Signature of the last frame queued. It starts at 0, so a first frame numbered 0 counts as
    // already seen.
    uint16_t lastSignature = 0;
};
TrackerState g;

// Nothing to load on this system.
const NpClientEntryPoints* loadNothing(const std::string&) { return nullptr; }
// Kept outside TrackerState, so npclientReset leaves an installed loader in place.
NpClientLoader g_loader = loadNothing;

bool absolutePath(const std::u16string& p) { return !p.empty() && p[0] == u'/'; }

// Encodes each 16-bit unit as one to three UTF-8 bytes: U+00E9 becomes C3 A9, from 0xC0 | 3 and
// 0x80 | 0x29.
std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Truncation toward zero that stays defined for any float the library hands over.
int32_t truncated(double v)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

} // namespace

void npclientSetLoader(NpClientLoader loader) { g_loader = loader ? loader : loadNothing; }

std::u16string npclientGetLocation()
{
    std::u16string path;
    if (!platRegReadString(PlatRegRoot::CurrentUser, "Software\\NaturalPoint\\NATURALPOINT\\NPClient Location", "Path",
                           path))
        return u"Error";
    return path;
}

int npclientLoad()
{
    // The registered folder is user-writable: only an absolute folder is ever handed on, never
    // "Error", a relative folder or a bare name for the search path.
    std::u16string folder = npclientGetLocation();
    // Also turns away an empty folder, so path.back() below has a character to look at.
    if (folder == u"Error" || !absolutePath(folder))
        return NP_ERR_DLL_NOT_FOUND;
    std::string path = narrow(folder);
    if (path.back() != '/')
        path += '/';
    path += "NPClient64.dll";
    // The table is used in place, not copied: it must stay valid for as long as g.entry points to
    // it.
    const NpClientEntryPoints* lib = g_loader(path);
    if (!lib || !lib->GetSignature)
        return NP_ERR_DLL_NOT_FOUND;
    // Zeroed first, so a field the library leaves alone compares as an empty text.
    NpSignature signature{};
    if (lib->GetSignature(&signature) != NP_OK)
        return NP_ERR_DLL_NOT_FOUND;
    // Compare as terminated texts, never past the fields.
    if (strncmp(signature.library, npclientLibrarySignature, sizeof signature.library) != 0 ||
        strnlen(signature.library, sizeof signature.library) != strlen(npclientLibrarySignature) ||
        strncmp(signature.application, npclientApplicationSignature, sizeof signature.application) != 0 ||
        strnlen(signature.application, sizeof signature.application) != strlen(npclientApplicationSignature))
        return NP_ERR_DLL_NOT_FOUND;
    // Reached only after both texts matched; a failed load keeps whatever table was bound before.
    g.entry = lib;
    return NP_OK;
}

// One name serves as both the wrapper's suffix and the table member, so they must be spelled
// alike. The pointer is tested on each call, which lets a library lack some entries.
#define NP_WRAP(name, params, args)                                                                                    \
    int NP_##name params { return g.entry->name ? g.entry->name args : NP_ERR_DLL_NOT_FOUND; }
NP_WRAP(RegisterWindowHandle, (PlatWindow * window), (window))
NP_WRAP(UnregisterWindowHandle, (), ())
NP_WRAP(RegisterProgramProfileID, (uint16_t profile), (profile))
NP_WRAP(QueryVersion, (uint16_t * version), (version))
NP_WRAP(RequestData, (uint16_t fields), (fields))
NP_WRAP(GetSignature, (NpSignature * signature), (signature))
NP_WRAP(GetData, (NpTrackData * data), (data))
NP_WRAP(StartCursor, (), ())
NP_WRAP(StopCursor, (), ())
NP_WRAP(StartDataTransmission, (), ())
NP_WRAP(StopDataTransmission, (), ())
#undef NP_WRAP

void dimainStartHeadTracker()
{
    if (npclientLoad() != NP_OK)
        return;
    if (NP_RegisterProgramProfileID(NP_PROFILE_ID) != NP_OK)
        return;
    if (NP_RegisterWindowHandle(dimainHost().window()) != NP_OK)
        return;
    NP_RequestData(NP_DATA_FIELDS);
    if (NP_StartDataTransmission() == NP_OK)
        g.active = true;
}

bool npclientIsActive() { return g.active; }

void npclientReadFrame()
{
    if (!g.active)
        return;
    // A repeated signature means no new camera frame, so polling faster than the camera queues
    // each frame once.
    NpTrackData data{};
    if (NP_GetData(&data) != NP_OK || data.status != 0 || data.frameSignature == g.lastSignature)
        return;
    g.lastSignature = data.frameSignature;
    // The sign is flipped and the result scaled to thousandths: a yaw of 12287 queues -1000.
    const double yaw = -double(data.yaw) / 12287.0 * 1000.0;
    // The two directions have different divisors: 7500 gives -1 and -8191 gives 1, which become
    // -1000 and 1000 when queued.
    const float pitch = data.pitch > 0.0f ? -data.pitch / 7500.0f : -data.pitch / 8191.0f;
    const double roll = -double(data.roll) / 12287.0 * 1000.0;
    dimainQueueIAC(IAC_JOYSTICK_TRACK_IR_X, truncated(yaw), 0);
    dimainQueueIAC(IAC_JOYSTICK_TRACK_IR_Y, truncated(double(pitch) * 1000.0), 0);
    dimainQueueIAC(IAC_JOYSTICK_TRACK_IR_Z, truncated(roll), 0);
}

void npclientReset() { g = TrackerState{}; }
