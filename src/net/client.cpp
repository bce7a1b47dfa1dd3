#include "net/client.h"

int clientCellActive;

namespace {
GameClient* g_client;
} // namespace

void clientNotifyMapHostClose() {}
void clientSendQueued() {}

GameClient* GameClient::instance()
{
    if (!g_client)
        g_client = new GameClient;
    return g_client;
}

void GameClient::destroyInstance()
{
    delete g_client;
    g_client = nullptr;
}

void GameClient::tick() {}
