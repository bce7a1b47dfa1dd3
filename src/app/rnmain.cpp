#include "app/rnmain.h"

#include "app/app.h"
#include "app/cam.h"
#include "app/clientneterror.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "app/gmlp.h"
#include "core/hostinfo.h"
#include "core/marker.h"
#include "app/pi.h"
#include "render/ogl.h"
#include "core/pref.h"
#include "net/netprefs.h"
#include "net/online.h"
#include "net/strat.h"
#include "core/rand.h"
#include "app/pi.h"
#include "app/sdm.h"
#include "character/tslanim.h"
#include "app/serveraddr.h"
#include "fx/fx.h"
#include "hud/ldscr.h"
#include "input/dimain.h"
#include "input/imap.h"
#include "net/client.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "phys/phys.h"
#include "platform/plat_secret.h"
#include "render/oglmaterial.h"
#include "render/shader_session.h"
#include "sn/ivcSupport.h"
#include "sound/snds_session.h"
#include "ui/chat_session.h"
#include "ui/ui.h"
#include "ui/uisound.h"
#include "vegetation/atf.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trn.h"
#include "world/trnldr.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

int& rnmainOnline = clientZoduve;
float rnmainWorldScale = 1.0f;

namespace {

const char kClientVersion[] = "1.38.4.2";
// The world scripts of the play modes: what the world needs only once a player plays, offline
// or logged in to a game host.
const char kOfflineWorldScript[] = "offline.csv";
const char kOnlineWorldScript[] = "online.csv";

constexpr uint32_t kAmbient = 0xff333333;
constexpr float kFieldOfView = 90.0f; // the player view's default

// What rnmainInit has started, so that rnmainKill undoes exactly that.
enum Started : uint32_t {
    STARTED_SESSION = 1u << 0,
    STARTED_SHADERS = 1u << 1,
    STARTED_INPUT = 1u << 2,
    STARTED_FONTS = 1u << 3,
    STARTED_NETWORK = 1u << 4,
    STARTED_SOUNDS = 1u << 5,
    STARTED_OBJECTS = 1u << 6,
    STARTED_TREES = 1u << 7,
    STARTED_GAMELOOP = 1u << 8,
};

struct Session {
    uint32_t started = 0;
    bool modeStarted = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogDensity = 0.0f;
    float nearPlane = 1.0f;
    float displayFactors[2] = {1.0f, 1.0f};
    float eye[3] = {};
    float rotation[3] = {};
    float velocity[3] = {};
};
Session g;

uint32_t randomU32()
{
    uint32_t v = 0;
    if (!platRandomU32(&v))
        v = uint32_t(randNext()) << 16 ^ uint32_t(randNext());
    return v;
}

void modeStart()
{
    if (g.modeStarted)
        return;
    // Online, the language filter loads again and the server's settings are known: the flood
    // limit takes them here.
    if (rnmainOnline) {
        chatLoadBadWords();
        chatLoadRateSettings();
    }
    vegSetZoduve(rnmainOnline);
    if (!rnmainOnline)
        fxStartOfflineWeather();
    g.modeStarted = true;
}

// The login of the start-up and of the interface. Leaves the one-time password of this login in
// *usedPassword (for the marker record) and wipes the stored credentials once it succeeded.
void login(uint32_t* usedPassword)
{
    // One host's values never reach the next.
    hostInfoClear();
    uint32_t version = 0;
    nurlParseAddress(cmdClientV[0] ? cmdClientV : kClientVersion, &version);
    uint32_t password = cmdOneTimePassword;
    if (clientLogin(cmdServerAddress, cmdArenaNumber, password, version, cmdServerPortNumber) < 0)
        throw ClientNetError(-1, "connect.fail");
    if (clientCellFlags() < 0)
        throw ClientNetError(-1, "connect.chat.fail");
    cmdSetServerAddress(randomU32(), uint16_t(randomU32()), randomU32());
    rnmainOnline = 1;
    if (usedPassword)
        *usedPassword = password;
    prefApplyGameSettings();
    modeStart();
}

void logDateAndTime()
{
    char text[256];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (strftime(text, sizeof text, "Date and time: %F %T %z", &local) == 0)
        text[0] = 0;
    dbgPrintf("%s\n", text);
}

// Online start: login, marker file. False stops start-up.
bool startOnline()
{
    uint32_t password = 0;
    try {
        login(&password);
    } catch (const std::exception& e) {
        dmsLog("", 0, 1, "Failed to connect to server: '%s'", e.what());
        return false;
    }
    appIncompleteShutdownPrompt(clientChatConnection());
    dmsLog("", 0, 6, "Client Marker File - Startup: Creating.");
    appMarkerFileCreate();
    appMarkerNoteLogin(password);
    password = 0;
    appMarkerRecord.clientVersion = kClientVersion;
    appMarkerFileUpdate();
    return true;
}

// The page's account of a refused start-up login: the host and its reason; its button quits.
void tellLoginFailure()
{
    std::string key = "connect.fail";
    int code = 0;
    clientLoginFailure(&key, &code);
    const std::string script = "game.neterror(\"connect.host.map\", \"" + chatScriptQuote(key) + "\", " +
                               std::to_string(code) + ", \"quit\")";
    uiRunScriptText(script.c_str());
}

// Fog and the far plane follow the terrain's horizon (none: the default distances).
bool applyHorizon()
{
    float horizon = 0.0f;
    trnGetHorizonDistance(&horizon);
    g.fogStart = 0.3f * horizon;
    g.fogEnd = 0.95f * horizon;
    piSetRenderState(28, 1);
    piSetRenderState(34, g.fogColour);
    piSetRenderState(178, g.fogColour);
    piSetRenderState(36, piBitsFromFloat(g.fogStart));
    piSetRenderState(37, piBitsFromFloat(g.fogEnd));
    piSetRenderState(38, piBitsFromFloat(g.fogDensity));
    piSetRenderState(35, 9729);
    piSetRenderState(140, 0);
    piSetRenderState(48, 1);
    return piSetProjection(kFieldOfView, 0.1f, g.fogEnd);
}

// Offline no server names the towns: the strategic records of every supercell of the terrain
// are read, so the spawn list can offer the towns before the world around them loads.
void preloadTowns()
{
    char name[TRN_NAME_SIZE + 1] = "";
    trnGetTerrainName(name);
    name[TRN_NAME_SIZE] = 0;
    char path[TRN_NAME_SIZE + 16];
    snprintf(path, sizeof path, "Terrain\\%s.hdr", name);
    TrnRasterHeader header{};
    if (!trnldrReadRasterHeader(path, &header) || header.ncols < 2 || header.nrows < 2 || !(header.xdim > 0) ||
        !(header.ydim > 0))
        return;
    constexpr double kSupercellMetres = 12800.0;
    const int columns = int(std::min(64.0, (header.ncols - 1) * header.xdim / kSupercellMetres));
    const int rows = int(std::min(64.0, (header.nrows - 1) * header.ydim / kSupercellMetres));
    for (int x = 0; x < columns; ++x)
        for (int y = 0; y < rows; ++y)
            StratDB::PreloadSupercell(x, y, 1);
}

// The world's terrain starts when a player goes to play (offline, or logged in to a game host),
// not with every start-up of the client: a session that never leaves the page never loads it.
void startPlayWorld()
{
    const char* script = rnmainOnline ? kOnlineWorldScript : kOfflineWorldScript;
    const char* mode = rnmainOnline ? "Online" : "Offline";
    if (obwldTerrainStarted() || !fsExists(script))
        return;
    if (!obwldRunModeScript(script) || !obwldTerrainStarted()) {
        dbgMessage(DBG_ERROR, 1, "%s play: the world's terrain did not start (%s)", mode, script);
        return;
    }
    applyHorizon();
    // Online the host names the towns.
    if (!rnmainOnline)
        preloadTowns();
    dbgPrintf("%s play: the world's terrain started", mode);
}

int readFs(int handle, void* dest, int count)
{
    int64_t n = fsRead(handle, dest, uint64_t(count));
    return n < 0 ? -1 : int(n);
}

// Moves forward; fails past the end, so a count larger than the file stops the reader.
int skipFs(int handle, int count)
{
    int64_t here = fsSeek(handle, 0, 1);
    if (here < 0)
        return -1;
    return fsSeek(handle, here + count, 0) < 0 ? -1 : 0;
}

} // namespace

int rnmainInit()
{
    g.started = STARTED_SESSION;
    randSeed(randomU32());

    ldscrSplash();
    oglLoadMaterialLibrary("materials.xml");
    oglLoadShaders();
    g.started |= STARTED_SHADERS;
    if (!stratInit(rnmainLoadStratTable)) {
        appStartExitCode = 1;
        return 0;
    }
    skyResetScriptTimers();
    uiRegisterElements();
    dimainInit();
    g.started |= STARTED_INPUT;

    g.fogStart *= rnmainWorldScale;
    g.fogEnd *= rnmainWorldScale;

    piSetRenderState(19, oglDisplaySettings.srcBlend);
    piSetRenderState(20, oglDisplaySettings.dstBlend);
    piSetRenderState(24, 0);
    piSetRenderState(25, 516);
    piSetRenderState(15, 0);
    piSetRenderState(177, 16843009);
    piSetRenderState(181, 1028);
    piSetRenderState(180, 1);

    ldscrShow();
    piSetAmbient(kAmbient);
    logDateAndTime();
    g.displayFactors[0] = g.displayFactors[1] = 1.0f;

    if (!fontInit())
        return 0;
    g.started |= STARTED_FONTS;
    clientNetworkStart();
    g.started |= STARTED_NETWORK;

    // A refused login goes on without the host, so that the player is told why on the page
    // (closing silently would leave him looking at the launcher, not knowing what happened).
    bool loginFailed = false;
    if (cmdOneTimePassword != 0) {
        loginFailed = !startOnline();
        if (loginFailed)
            cmdSetServerAddress(randomU32(), uint16_t(randomU32()), randomU32());
    } else if (!cmdSteamLogin) {
        if (!clientGetData())
            clientCreateData();
        AudioSetIVCDevices();
        IVCSessionStartStandalone();
    }

    if (!uiCheckMinimumSpec())
        return 0;

    ldscrPrintStatus("loading.compress");
    memset(g.eye, 0, sizeof g.eye);
    memset(g.rotation, 0, sizeof g.rotation);
    memset(g.velocity, 0, sizeof g.velocity);

    piSetViewMatrix(appIdentityMatrix);
    camUpdateView();

    ldscrPrintStatus("loading.sounds.init");
    if (sndsInit()) {
        g.started |= STARTED_SOUNDS;
    } else {
        dbgPrintf("Initializing Sounds FAILED. Disabling sounds");
        prefAppBsoundenable = 0;
        prefSetBool("app.bsoundenable", false);
    }
    uiResetSoundSlots();

    ldscrPrintStatus("loading.objects");
    if (!obmainInit())
        return 0;
    g.started |= STARTED_OBJECTS;
    tslAnimInit();  // trooper data and the model layer, once for the session

    ldscrPrintStatus("loading.trees");
    if (!atfLoadForest())
        return 0;
    g.started |= STARTED_TREES;

    // Data without a world script (tests, tools) starts an empty world; a script that is there
    // and fails still ends the start-up.
    if (fsExists("rivizOri.csv"))
        obwldSetScript("rivizOri.csv");
    else
        dbgPrintf("No world script rivizOri.csv: the world starts empty");
    if (!obwldInit()) {
        appStartExitCode = 1;
        return 0;
    }

    if (!applyHorizon())
        return 0;
    // Logged in at start-up: the player plays online.
    if (rnmainOnline)
        startPlayWorld();

    fxInitParticles();
    fxMgrInit();

    ldscrPrintStatus("loading.gameloop");
    g.started |= STARTED_GAMELOOP;
    gmlpMainInit();

    imapLoadKeymaps(-1);
    imapEnableInputGroup2(true);
    imapEnableInput(true);

    uiStart();
    initPersonaList();
    chatShow();
    if (loginFailed)
        tellLoginFailure();
    dbgMessage(DBG_OLD, 2, "[rnmainInit]");
    return 1;
}

void rnmainKill()
{
    const uint32_t started = g.started;
    if (!(started & STARTED_SESSION))
        return;
    g.started = 0;
    appRunning = 0;
    IVCSessionStop();
    if (rnmainOnline) {
        rnmainOnline = 0;
        clientGoOffline();
    }
    if (started & STARTED_TREES)
        atfKillForest();
    if (started & STARTED_GAMELOOP)
        gmlpMainKill();
    if (rnmainWorldScale != 0.0f) {
        dbgPrintf("Player position: x=%f, y=%f, z=%f", g.eye[0] / rnmainWorldScale, g.eye[1] / rnmainWorldScale,
                  g.eye[2] / rnmainWorldScale);
        dbgPrintf("Player rotation: x=%f, y=%f, z=%f", g.rotation[0], g.rotation[1], g.rotation[2]);
    }
    if (started & STARTED_OBJECTS) {
        tslAnimKill();  // the model layer's pools drain before the objects go
        obwldKill();
        obmainKill();
    }
    if (started & STARTED_GAMELOOP)
        physKill();
    if (started & STARTED_FONTS)
        fontKill();
    if (started & STARTED_NETWORK)
        GameClient::destroyInstance();
    if (started & STARTED_SOUNDS)
        sndsKill();
    if (started & STARTED_SHADERS)
        oglKillShaders();
    dbgMessage(DBG_OLD, 2, "[rnmainKill]");
}

bool rnmainIsStarted() { return g.started & STARTED_SESSION; }

// The login of the interface; the world of online play follows it.
void rnmainSetGameServer(uint32_t address, uint16_t port, uint32_t oneTimePassword)
{
    cmdSetServerAddress(address, port, oneTimePassword);
}

void rnmainConnectToArena()
{
    login(nullptr);
    startPlayWorld();
}

void rnmainStartOfflineMode()
{
    if (rnmainOnline)
        return;
    modeStart();
    startPlayWorld();
}

const char* rnmainPersonaView()
{
    if (rnmainOnline) {
        const char* mode = hostInfoFind("play_mode");
        if (!mode)
            return "persona";
        switch (atoi(mode)) {
        case 2: return "scenarios/lobby";
        case 1: return "persona";
        default: return "zoduve";
        }
    }
    return steamIsAvailable() ? "SteamZoduveModeSelect" : "offline";
}

void initPersonaList()
{
    const char* view = rnmainPersonaView();
    if (rnmainOnline)
        appMarkerRecord.loginMode = 1;
    uiLoadView(view, true, true);
    if (rnmainOnline) {
        if (Trel::View* persona = uiFindView("persona"))
            uiRunScript(persona, "initPersonaList()");
    } else if (steamIsAvailable()) {
        appMarkerRecord.loginMode = 2;
    }
    appMarkerRecord.lastActivity = std::string("UI-") + view + "[" + SQL_DateTimeStamp(FMT_LOCAL_US, false) + "]";
    appMarkerFileUpdate();
}

uint32_t sceneFogColor = 0x007F7F7F;

int rnmainSetFog(uint32_t colour, float start, float end)
{
    g.fogColour = colour;
    g.fogStart = start;
    g.fogEnd = end;
    piSetRenderState(34, colour);
    piSetRenderState(178, colour);
    piSetRenderState(36, piBitsFromFloat(start));
    piSetRenderState(37, piBitsFromFloat(end));
    return 1;
}

int rnmainGetFog(uint32_t* colour, float* start, float* end)
{
    if (colour)
        *colour = g.fogColour;
    if (start)
        *start = g.fogStart;
    if (end)
        *end = g.fogEnd;
    return 1;
}

int rnmainSetNearPlane(float value)
{
    g.nearPlane = value;
    return 0;
}

int rnmainGetNearPlane(float* value)
{
    if (value)
        *value = g.nearPlane;
    return 0;
}

int rnmainIsOnline() { return rnmainOnline; }
float rnmainGetNearPlane() { return g.nearPlane; }
float rnmainGetFogEnd() { return g.fogEnd; }

std::string rnmainTerrainFileName(int x, int y)
{
    char name[32];
    snprintf(name, sizeof name, "terrain/%04x_%04x.sdm", unsigned(uint16_t(x)), unsigned(uint16_t(y)));
    return name;
}

int rnmainLoadStratTable(int x, int y, SdmStrat* out, int mode) { return rnmainTerrainFileReader(x, y, out, mode); }

int rnmainTerrainFileReader(int x, int y, SdmStrat* out, int mode)
{
    const std::string name = rnmainTerrainFileName(x, y);
    int64_t handle = fsOpen(name.c_str(), mode != 0);
    if (handle < 0)
        return -1;
    SdmHeader header;
    int result = -1;
    if (sdmReadHeader(int(handle), readFs, &header, skipFs) == 0 && sdmSkipTables(int(handle), readFs, &header, skipFs) == 0 &&
        sdmReadStrat(int(handle), readFs, nullptr, out) == 0)
        result = 0;
    else
        dbgPrintf("Bad supercell file %s", name.c_str());
    fsClose(handle);
    return result;
}
