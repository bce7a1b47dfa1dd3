/*
 * Holds the process-wide shared pointer to the voice client, empty until one is set.
 */
#include "sn/ivc_client.h"

namespace {
std::shared_ptr<ivc::client::Client> g_voice;
}

std::shared_ptr<ivc::client::Client> clientGetVoiceClient() { return g_voice; }
void clientSetVoiceClient(std::shared_ptr<ivc::client::Client> client) { g_voice = std::move(client); }
