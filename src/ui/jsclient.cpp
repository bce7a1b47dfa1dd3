#include "ui/jsclient.h"

#include "net/netjournal.h"
#include "trel/js.h"
#include "ui/chat.h"
#include "ui/ui.h"

#include <string>

namespace {


class jsClient : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    jsClient() : Object(&kClass, kFunctions, nullptr) {}
};

jsClient* g_client = nullptr;

// (text): a typed line, sent as the chat window sends one but under its own flood limit.
bool client_sendchatmessage(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(true);
    JS::RootedString text(cx);
    if (args.length() >= 1 && Trel::js::NativeThis<jsClient>(args)) {
        text = JS::ToString(cx, args[0]);
        if (!text)
            JS_ClearPendingException(cx);
    }
    if (!text) {
        uiRunScript("game.onchatdeactivate()");
        return false;
    }
    JS::RootedValue value(cx, JS::StringValue(text));
    const std::u16string line = Trel::js::ToWideString(value);
    chatSendScriptLine(line.c_str());
    return true;
}

const JSClass jsClient::kClass = Trel::js::MakeClass("client");
const Trel::js::FunctionSpec jsClient::kFunctions[] = {
    {"sendchatmessage", client_sendchatmessage, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

} // namespace

Trel::js::Object* jsClientCreate()
{
    if (g_client)
        return g_client;
    Trel::js::Object* game = Trel::js::GetGlobalObject();
    if (!game)
        return nullptr;
    auto* client = new jsClient();
    if (!client->ScriptObject() ||
        !game->DefineProperty("client", *client, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT)) {
        delete client;
        return nullptr;
    }
    g_client = client;
    return client;
}

void jsClientRebuildPersonas() { netJournal("jsClient RebuildPersonas"); }

void jsClientUpdateWeaponList()
{
    netJournal("jsClient UpdateWeaponList");
    netJournal("jsClient onweaponlist()");
}

void jsClientUpdateLaunch(uint32_t missionId) { netJournal("jsClient UpdateLaunch %u", missionId); }
void jsClientSetInstanceResult(uint32_t result) { netJournal("jsClient SetInstanceResult %u", result); }
void jsClientRebuildInstances() { netJournal("jsClient RebuildInstances"); }
void jsClientSetCurrentMission(uint32_t missionId) { netJournal("jsClient SetCurrentMission %u", missionId); }

