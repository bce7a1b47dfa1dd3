#include "input/ime.h"

#include <new>

namespace {
IMEClient* g_client;
} // namespace

// This system has no input-method service for the window: the client stays unusable.
void IMEClient::attachWindow() { usable_ = false; }
bool IMEClient::handleWindowMessage(uint32_t*, uint64_t*, int64_t*) { return false; }

void imeCreateClient()
{
    imeDestroyClient();
    g_client = new (std::nothrow) IMEClient;
}

void imeDestroyClient()
{
    delete g_client;
    g_client = nullptr;
}

IMEClient* imeGetClient() { return g_client; }
