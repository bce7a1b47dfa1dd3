#pragma once
// Natives of the script object "client" kept outside its main file (its function table lists
// them): the message-of-the-day post, the nomination answer, the instance requests and the
// voice and sound functions.
#include "trel/js.h"

bool client_setmotd(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_acceptoicnomination(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_createinstance(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_joininstance(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivclocaltest(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcgetbannedstatus(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcgetconnstatus(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcgetspeaking(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcsetactiveoutputuid(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcgetactiveoutputuid(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcsetactiveinputuid(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcgetactiveinputuid(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcsetmicrophonevolume(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_ivcsetspeakervolume(JSContext* cx, unsigned argc, JS::Value* vp);
bool client_fxsoundupdate(JSContext* cx, unsigned argc, JS::Value* vp);
