// Voice controller bodies: any bytes pass the verifier and the reader or are refused within
// their bounds; what is read is applied by a voice client without a controller link (recording
// façade), so lists, bans and passes meet hostile values.
// fuzz-libs: vy7_ivc
#include "ivc/src/client/ivc_client.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ivc::client::Client* client = [] {
        {
            auto& r = zuzodu::api::Client::record();
            std::lock_guard<std::mutex> hold(r.lock);
            r.recording = true;
        }
        auto* c = new ivc::client::Client;
        c->registerPlayer(0, "", "127.0.0.1", {"mission", "squad", "side"}, nullptr, true);
        return c;
    }();
    if (size > (1u << 16))
        return 0;
    // An exact copy, so reading one byte past the input is caught.
    std::vector<uint8_t> bytes(data, data + size);
    ivc::client::ControllerMessage m;
    if (ivc::client::ivcReadControllerBody(bytes.data(), bytes.size(), &m) && m.channels.size() > m.listedCount)
        __builtin_trap();
    client->handleControllerBody(bytes.data(), bytes.size());
    zuzodu::api::Client::takeCalls();
    return 0;
}
