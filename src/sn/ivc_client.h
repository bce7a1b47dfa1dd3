#pragma once
// The voice client as the game sees it: who talks on which channel type. Until the voice API is
// connected no client exists; tests install one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ivc::client {

struct Talker {
    int32_t playerId;
    std::string name;
};

class Client {
public:
    virtual ~Client() = default;
    // Channel type "mission", "squad", "3dchan" or "" (proximity).
    virtual std::vector<Talker> getTalkers(const char* channelType) = 0;
};

} // namespace ivc::client

// The game client's voice client (Client::GetData); empty when there is none.
std::shared_ptr<ivc::client::Client> clientGetVoiceClient();
void clientSetVoiceClient(std::shared_ptr<ivc::client::Client> client);
