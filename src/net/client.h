#pragma once
// Game-server client: what the window and the frame loop call. Main thread only.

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
