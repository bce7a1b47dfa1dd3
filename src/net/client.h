#pragma once
// Game-server client: what the window, the frame loop and the session call. Main thread only.
#include <cstdint>

// Set while the cell host connection is active; the window ignores Alt+F4 meanwhile.
extern int clientCellActive;

// Once per run, while online with a map-host connection, tells the map host the window closes.
void clientNotifyMapHostClose();
// Sends the records queued for the cell connection; once per frame.
void clientSendQueued();

// The single game client.
class GameClient {
public:
    // The first call creates it; never fails.
    static GameClient* instance();
    static void destroyInstance();
    virtual ~GameClient() = default;
    // Periodic work, once per frame while online, before the transport poll.
    virtual void tick();
};

struct SdmStrat;

// Starts the transport for the game client (no debug message file, log name
// "morvClient_<pid>") and installs the game's message classes. Once per process.
void clientNetworkStart();
// Logs in to the game host; negative on failure.
int clientLogin(uint32_t address, uint32_t arenaNumber, uint32_t oneTimePassword, uint32_t version, uint16_t port);
// Transport index of the cell-host and the chat-host connection, or -1 when there is none.
int clientCellFlags();
int clientChatConnection();
// The client's shared game-data record: whether it exists, and its creation.
bool clientGetData();
void clientCreateData();
// Leaves the online state (closes the game-server connections).
void clientGoOffline();

// Terrain-file reader of the strategic database: (x, y, out strategic data, mode), 0 or -1.
using StratFileReader = int (*)(int x, int y, SdmStrat* out, int mode);
int stratSetFileReader(StratFileReader reader);
StratFileReader stratGetFileReader();

// Tests stand in for the game host: the login result and the connections it leaves.
using ClientLoginHook = int (*)(uint32_t address, uint32_t arenaNumber, uint32_t oneTimePassword, uint32_t version,
                                uint16_t port);
void clientSetLoginHook(ClientLoginHook hook, int cellEndpoint, int chatEndpoint);
