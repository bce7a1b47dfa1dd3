#include "net/client.h"
#include "nurl/nurl.h"
#include "app/app.h"
#include <cstdio>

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

namespace {
ClientLoginHook g_loginHook;
int g_hookCell = -1;
int g_hookChat = -1;
int g_cell = -1;
int g_chat = -1;
bool g_data;
StratFileReader g_reader;
} // namespace

void clientNetworkStart()
{
    if (nurlIsInitialized())
        return;
    char name[64];
    snprintf(name, sizeof name, "morvClient_%d", int(thrProcessId()));
    nurlInit(0, name, nullptr, nullptr);
}

int clientLogin(uint32_t address, uint32_t arenaNumber, uint32_t oneTimePassword, uint32_t version, uint16_t port)
{
    if (!g_loginHook)
        return -1;
    int result = g_loginHook(address, arenaNumber, oneTimePassword, version, port);
    if (result >= 0) {
        g_cell = g_hookCell;
        g_chat = g_hookChat;
    }
    return result;
}

int clientCellFlags() { return g_cell; }
int clientChatConnection() { return g_chat; }
bool clientGetData() { return g_data; }
void clientCreateData() { g_data = true; }

void clientGoOffline()
{
    g_cell = -1;
    g_chat = -1;
}

int stratSetFileReader(StratFileReader reader)
{
    g_reader = reader;
    return 0;
}

StratFileReader stratGetFileReader() { return g_reader; }

void clientSetLoginHook(ClientLoginHook hook, int cellEndpoint, int chatEndpoint)
{
    g_loginHook = hook;
    g_hookCell = cellEndpoint;
    g_hookChat = chatEndpoint;
}
