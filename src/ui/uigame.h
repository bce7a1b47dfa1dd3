#pragma once
// Game events for the interface script, the game's small dialogs and the spawn cycle (lobby
// page, spawn screen, world, lobby again). Main thread only.
#include <cstdint>

namespace JS {
class Value;
}

// Calls game.ongameevent(code) or, with a format, game.ongameevent(code, argument): the
// formatted argument (99 characters at most) is read as one number or quoted-string literal
// and passed as that value, anything else as a text; it is never run as script. The code.
int uiGameEvent(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// game.ongameevent(code, texts...) with `count` texts (const char16_t*, null as ""); at most 9
// are passed. The code.
int uiGameEventCall(int code, int count, ...);
// game.ongameevent with prepared values; the integer in the first one, 0 without values.
int uiGameEventArgs(const JS::Value* argv, int count);
// The object-interaction prompt (event 2). False only for an active prompt without text.
bool uiSetObjectInteraction(const char16_t* text, bool active);
// The queue view "spawnqueue": shown with its position, closed at position 0.
void uiShowSpawnQueue(int position, int total);
// The side balance view with the caption of a country's side ("uiShowSideBalance n" in the
// journal); the caption script's result, 0 when the view does not load.
int uiShowSideBalance(int country);

// The vehicle answer: the lobby's views go, the spawn screen is drawn and presented at once.
void uiShowSpawnScreen();
// Once a frame: on the second frame after the spawn screen the player is in the world.
void uiSpawnSwitch();
// The player's vehicle is gone: the page stored with uiSetDespawnInfo comes back.
void uiLeaveWorld();
// A spawn that can't go on (no vehicle made, no spawn point in the world): logged as an error
// with the reason, a localisation key of letters, digits, "." and "_". With pageNow (nothing is
// left to end) a spawn screen still up goes and the stored page comes back at once; otherwise the
// vehicle's end brings it back. The page that comes back gets "onspawnfailed('<key>')" run in its
// scope, once.
void uiSpawnFailed(const char* reasonKey, bool pageNow);
// Asks the game client to choose the previous instance, persona, brigade and mission again.
bool uiRestoreChoices();
// The spawn view, null when none (tests).
void* uiSpawnViewForTest();
// What draws and presents the spawn screen (null: the interface's draw and a buffer swap).
void uiSetSpawnPresentForTest(void (*present)());
// What restores the player's choices on the way back online (null: the game client's).
void uiSetRestoreChoicesForTest(bool (*restore)());
