#pragma once
// The script object "player", the game's member of that name: the local player, holding the
// one client object (member "client") and a position. Main thread only.
#include "trel/js.h"
#include "ui/jsclient.h"

class GameClient;
class jsPosition;

class jsPlayer : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    // Makes the client object of the game-server client and a position (0, 0) and holds both.
    explicit jsPlayer(GameClient* client);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    jsClient* Client() const;
    jsPosition* Position() const;

private:
    jsHeld client_;
    jsHeld position_;
};
