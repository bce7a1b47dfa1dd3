// The client object's message-of-the-day post, officer nomination answer, instance requests
// and voice and sound functions.
#include "ui/jsclient.h"
#include "ui/jsclient_natives.h"
#include "ui/jsclient_squad.h"

#include "app/rnmain.h"
#include "core/pname.h"
#include "fx/fxmgr.h"
#include "net/client.h"
#include "net/vy7client.h"
#include "sn/ivcSupport.h"
#include "trel/message.h"
#include "ui/hccommand.h"
#include "ui/ui.h"
#include "ui/uigame.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kSlotInstance = 16;

jsClient* clientThis(const JS::CallArgs& args) { return Trel::js::NativeThis<jsClient>(args); }

// Undefined and failed conversions both give the fallback. args.get(n) beyond the last argument
// yields undefined, so callers can read optional arguments without checking the count. The pending
// exception is cleared because these natives go on and report success, and a leftover exception
// would surface later in unrelated script. A non-numeric string such as "abc" is not a failure:
// ToInt32 turns it into 0, not into the fallback.
int32_t toInt(JSContext* cx, JS::HandleValue v, int32_t fallback)
{
    int32_t out = fallback;
    if (v.isUndefined() || !JS::ToInt32(cx, v, &out)) {
        JS_ClearPendingException(cx);
        return fallback;
    }
    return out;
}

std::string toUtf8(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

// An instance request needs an online session, the player outside the game, and at least one
// argument. A refusal makes the native itself fail, unlike an unanswered request, which gives the
// script a plain false.
bool lobbyOnly(const JS::CallArgs& args) { return rnmainOnline && !uiInGame() && args.length() >= 1; }

// An instance selection on the chat host, then the wait for its reply: true when sent and
// answered.
bool selectInstance(GameClient* c, uint16_t category, uint16_t type, uint64_t owner, uint64_t id)
{
    // A missing client or a failed send returns at once, because no reply would come for the wait
    // below to end on.
    if (!c || !jsClientSendInstance(category, type, owner, id, clientChatConnection()))
        return false;
    return c->WaitForReply(kSlotInstance, 10) == 0;
}

// The device selection: input (kind 2) first, then output (kind 1).
vy7::VoiceDevice* selection(GameClient* c, int kind) { return c ? c->GetVoiceDevices() + (kind == 1 ? 1 : 0) : nullptr; }

std::string narrow(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

} // namespace

bool client_setmotd(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    if (args.length() < 3 || !clientThis(args))
        return false;
    // This text goes through uiToNarrow, not through the UTF-8 conversion used by the other
    // natives here. Text that comes out empty fails the call and nothing is sent.
    const std::string text = uiToNarrow(Trel::js::ToWideString(args[2]));
    if (text.empty())
        return false;
    EditString post;
    // Only the low 8 bits of the kind are kept, so 257 posts as 1. The id is read as a signed
    // 32-bit number and sign-extended, so -1 travels as 64 set bits.
    post.kind = uint8_t(toInt(cx, args[0], 0));
    post.id = uint64_t(int64_t(toInt(cx, args[1], 0)));
    post.code = 0;
    post.text = text;
    // The send result is not looked at: the true below means the post was handed over, not that
    // the server took it.
    jsClientSendEditString(clientCellFlags(), post);
    args.rval().setBoolean(true);
    return true;
}

bool client_acceptoicnomination(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 2 || !clientThis(args))
        return false;
    // Only acceptance sends anything; a false second argument sends no command. The script gets
    // false in both cases, so the result does not tell them apart.
    if (JS::ToBoolean(args[1])) {
        HCCommand record;
        hcSendNominationAccept(&record, clientCellFlags(), uint32_t(toInt(cx, args[0], 0)));
    }
    args.rval().setBoolean(false);
    return true;
}

bool client_createinstance(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    GameClient* c = self->Client();
    // An explicit undefined as category becomes -1 and travels as 65535 after the 16-bit cast. A
    // missing category never gets here, since lobbyOnly asks for one argument.
    const int32_t category = toInt(cx, args.get(0), -1), type = toInt(cx, args.get(1), 0);
    // The new instance is requested under the account's own handle, with id 0. Without a client
    // the owner is 0, and selectInstance then refuses before sending.
    const uint64_t owner = c ? c->GetAccount().handle : 0;
    args.rval().setBoolean(selectInstance(c, uint16_t(category), uint16_t(type), owner, 0));
    return true;
}

bool client_joininstance(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsClient* self = clientThis(args);
    if (!self || !lobbyOnly(args))
        return false;
    // The default category here is 1, where client_createinstance uses -1.
    const int32_t category = toInt(cx, args.get(0), 1), type = toInt(cx, args.get(1), 0);
    uint64_t owner = 0, access = 0;
    if (args.length() >= 3) {
        const std::string name = toUtf8(args[2]);
        // An empty name is kept away from pnameEncode and means owner 0, the same as leaving the
        // argument out.
        owner = name.empty() ? 0 : pnameEncode(name.c_str());
    }
    // The access value takes the place of the instance id in the selection. It is read as text by
    // atoi, so "42abc" gives 42 and "abc" gives 0.
    if (args.length() >= 4)
        access = uint64_t(int64_t(atoi(toUtf8(args[3]).c_str())));
    args.rval().setBoolean(selectInstance(self->Client(), uint16_t(category), uint16_t(type), owner, access));
    return true;
}

// ---- voice and sound ---------------------------------------------------------------------------

bool client_ivclocaltest(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1 || !clientThis(args))
        return false;
    // Script truthiness decides, so the non-empty string "false" counts as true.
    ivcLocalTest(JS::ToBoolean(args[0]));
    args.rval().setNull();
    return true;
}

bool client_ivcgetbannedstatus(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1 || !clientThis(args))
        return false;
    args.rval().set(Trel::js::ToJSStringA(ivcGetBannedStatus(narrow(args[0])).c_str()));
    return true;
}

bool client_ivcgetconnstatus(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1 || !clientThis(args))
        return false;
    args.rval().setBoolean(ivcGetConnStatus(narrow(args[0])));
    return true;
}

bool client_ivcgetspeaking(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 2 || !clientThis(args))
        return false;
    // Script order: channel type, then user.
    args.rval().setBoolean(ivcGetSpeaking(narrow(args[1]), narrow(args[0])));
    return true;
}

namespace {

// ivcsetactiveoutputuid (kind 1) and ivcsetactiveinputuid (kind 2).
bool setActiveUid(unsigned argc, JS::Value* vp, int kind)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    jsClient* self = clientThis(args);
    if (args.length() != 1 || !self)
        return false;
    const std::string uid = narrow(args[0]);
    if (kind == 1)
        uiConsoleprintf("[jsClient::ivcsetactiveoutputuid::%d] uid: %s", 1, uid.c_str());
    else
        uiConsoleprintf("[jsClient::ivcsetactiveinputuid::%d] uid: '%s'", 2, uid.c_str());
    // The lookup comes before any change, so an unknown uid leaves the present selection as it
    // was. The kind must match too: an input device's uid given to the output function fails.
    const ivc::api::DeviceInfo device = ivcGetDeviceByUid(uid);
    GameClient* c = self->Client();
    vy7::VoiceDevice* chosen = selection(c, kind);
    if (device.id == 0 || !chosen || device.kind != kind)
        return false;
    // All four fields are replaced together, because getActiveUid reads the uid from this entry
    // and setVolume the id.
    chosen->id = device.id;
    chosen->kind = uint32_t(device.kind);
    chosen->name = device.name;
    chosen->uid = device.uid;
    // The selection is stored even when there is no voice client; only the live switch is skipped
    // then. The local shared pointer keeps the voice client alive during the call.
    if (std::shared_ptr<ivc::api::Client> voice = c->GetData()) {
        if (kind == 1)
            voice->setOutputDevice(device.id);
        else
            voice->setInputDevice(device.id);
    }
    args.rval().setBoolean(true);
    return true;
}

// Answers from the stored selection without asking the voice client. It takes no arguments, and
// passing one makes it fail.
bool getActiveUid(unsigned argc, JS::Value* vp, int kind)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClient* self = clientThis(args);
    vy7::VoiceDevice* chosen = self ? selection(self->Client(), kind) : nullptr;
    if (args.length() != 0 || !chosen)
        return false;
    args.rval().set(Trel::js::ToJSStringA(chosen->uid.c_str()));
    return true;
}

// ivcsetmicrophonevolume (kind 2) and ivcsetspeakervolume (kind 1).
bool setVolume(JSContext* cx, unsigned argc, JS::Value* vp, int kind)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    const char* name = kind == 2 ? "ivcsetmicrophonevolume" : "ivcsetspeakervolume";
    uiConsoleprintf("[jsClient::%s] argc: %d", name, int(argc));
    jsClient* self = clientThis(args);
    if (args.length() != 1 || !self)
        return false;
    // Starting at NaN sends a conversion that throws down the same path as text that is not a
    // number: the script gets false and no volume changes. Null converts to 0 and is applied as a
    // gain of 0.
    double gain = NAN;
    if (!JS::ToNumber(cx, args[0], &gain))
        JS_ClearPendingException(cx);
    uiConsoleprintf("[jsClient::%s] gain: %lf", name, gain);
    if (std::isnan(gain)) {
        args.rval().setBoolean(false);
        return true;
    }
    vy7::VoiceDevice* chosen = selection(self->Client(), kind);
    // The volume applies to the stored selection, so a selection without a device id fails the
    // call, whereas a bad gain only returns false.
    if (!chosen || chosen->id == 0)
        return false;
    args.rval().setBoolean(ivcSetDeviceVolume(kind, chosen->id, gain));
    return true;
}

} // namespace

// The kind passed by these six wrappers, 1 for output and 2 for input, picks the selection entry,
// the log text and the device call, so each pair must agree on it.
bool client_ivcsetactiveoutputuid(JSContext*, unsigned argc, JS::Value* vp) { return setActiveUid(argc, vp, 1); }
bool client_ivcgetactiveoutputuid(JSContext*, unsigned argc, JS::Value* vp) { return getActiveUid(argc, vp, 1); }
bool client_ivcsetactiveinputuid(JSContext*, unsigned argc, JS::Value* vp) { return setActiveUid(argc, vp, 2); }
bool client_ivcgetactiveinputuid(JSContext*, unsigned argc, JS::Value* vp) { return getActiveUid(argc, vp, 2); }
bool client_ivcsetmicrophonevolume(JSContext* cx, unsigned argc, JS::Value* vp) { return setVolume(cx, argc, vp, 2); }
bool client_ivcsetspeakervolume(JSContext* cx, unsigned argc, JS::Value* vp) { return setVolume(cx, argc, vp, 1); }

bool client_fxsoundupdate(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!clientThis(args) || args.length() < 1)
        return false;
    double gain = 0;
    if (!JS::ToNumber(cx, args[0], &gain))
        JS_ClearPendingException(cx);
    uiConsoleprintf("[jsClient::fxsoundupdate] argc: %d", int(argc));
    uiConsoleprintf("[jsClient::fxsoundupdate] Calling fxMgrUpdateSound, gain: %lf", gain);
    fxMgrUpdateSound(true);
    args.rval().setNull();
    return true;
}
