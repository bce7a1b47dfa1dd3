// Ban records through the voice natives' ban text: the first eight bytes are the ban's end (any
// value), the rest its reason (any bytes). "until" is empty or ctime's text, never longer;
// "reason" comes back as it was.
// fuzz-libs: vy7_sn
#include "fuzz_common.h"
#include "ivc/src/client/ivc_client.h"
#include "net/vy7client.h"
#include "sn/ivcSupport.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {
// The voice client with the ban the input names; nothing connected (recording façade).
class BannedVoice : public ivc::client::Client {
public:
    ivc::api::BanStatus ban;
    ivc::api::BanStatus getBanStatus() override { return ban; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::shared_ptr<BannedVoice> voice = [] {
        {
            auto& r = zuzodu::api::Client::record();
            std::lock_guard<std::mutex> hold(r.lock);
            r.recording = true;
        }
        auto v = std::make_shared<BannedVoice>();
        GameClient::instance()->_classdata.voiceclient = v;
        return v;
    }();
    if (size < 8 || size > 4096)
        return 0;
    int64_t until;
    std::memcpy(&until, data, 8);
    voice->ban.banned = data[0] & 1;
    voice->ban.banUntil = until;
    voice->ban.reason.assign(reinterpret_cast<const char*>(data + 8), size - 8);
    const std::string text = ivcGetBannedStatus("until");
    fuzzCheck(text.size() <= 24);
    fuzzCheck(text.empty() || (text.size() >= 21 && text[3] == ' ' && text[7] == ' ' && text[13] == ':'));
    fuzzCheck(until != ivc::api::kNoTime || text.empty());
    fuzzCheck(ivcGetBannedStatus("reason") == voice->ban.reason);
    fuzzCheck(ivcGetBannedStatus("banned") == (voice->ban.banned == 1 ? "true" : ""));
    return 0;
}
