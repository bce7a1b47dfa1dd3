#include "ui/jsplayer.h"
#include "ui/jsworld.h"

namespace {
enum : int8_t { PL_POSITION = 0, PL_CLIENT = 14 };
} // namespace

const JSClass jsPlayer::kClass = Trel::js::MakeClass("player");
const Trel::js::PropertySpec jsPlayer::kProperties[] = {
    {"position", PL_POSITION, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"client", PL_CLIENT, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};

jsPlayer::jsPlayer(GameClient* client) : Object(&kClass, nullptr, kProperties)
{
    AddRoot();
    client_.Set(new jsClient(client));
    position_.Set(new jsPosition(0, 0));
    RemoveRoot();
}

jsClient* jsPlayer::Client() const { return dynamic_cast<jsClient*>(client_.Get()); }
jsPosition* jsPlayer::Position() const { return dynamic_cast<jsPosition*>(position_.Get()); }

bool jsPlayer::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case PL_POSITION: vp.set(position_.Value()); break;
    case PL_CLIENT: vp.set(client_.Value()); break;
    default: return false; // the other reads come with the player view
    }
    return true;
}
