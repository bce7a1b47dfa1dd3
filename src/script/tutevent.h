#pragma once
// Tutorial event kinds, map action codes and the typed values an event carries.
//
// A kind is one bit of a 32-bit integer; a handler is called only for the exact kind it
// registered. Each kind carries a fixed list of values (tutKindValues); a post whose values do
// not have that shape reaches the handlers without values, so nothing is ever read as
// something it is not.
#include "script/tutvalue.h"

#include <cstdint>

enum TutEventKind : uint32_t {
    TUT_EVENT_GENERAL = 1u << 0,
    TUT_EVENT_START = 1u << 1,
    TUT_EVENT_STOP = 1u << 2,
    TUT_EVENT_SPAWN = 1u << 3,
    TUT_EVENT_DESPAWN = 1u << 4,
    TUT_EVENT_INPUT = 1u << 5,
    TUT_EVENT_STATE_TROOP = 1u << 6,
    TUT_EVENT_STATE_VEHICLE = 1u << 7,
    TUT_EVENT_WEAPON_FIRE = 1u << 8,
    TUT_EVENT_WEAPON_SWITCH = 1u << 9,
    TUT_EVENT_LOCATION = 1u << 10,
    TUT_EVENT_COLLISION = 1u << 11,
    TUT_EVENT_HIT = 1u << 12,
    TUT_EVENT_TIMED = 1u << 13,
    TUT_EVENT_ENTER = 1u << 14,
    TUT_EVENT_LEAVE = 1u << 15,
    TUT_EVENT_UPDATE = 1u << 16,
    TUT_EVENT_FPS_POSE = 1u << 17,
    TUT_EVENT_UI_POPUP = 1u << 18,
    TUT_EVENT_UI_DESTROYED = 1u << 19,
    TUT_EVENT_UI_READY = 1u << 20,
    TUT_EVENT_KEY = 1u << 21,
    TUT_EVENT_MAP = 1u << 22,
    TUT_EVENT_CHANNEL = 1u << 23,
    TUT_EVENT_CHAT = 1u << 24,
    TUT_EVENT_DIED = 1u << 25,
    TUT_EVENT_AREA = 1u << 26,
    TUT_EVENT_DAMAGE = 1u << 27,
    TUT_EVENT_CAMERA = 1u << 28,
    TUT_EVENT_MESSAGE = 1u << 29,
    TUT_EVENT_SET = 1u << 30,
};
constexpr int TUT_EVENT_NUM_TYPES = 31;
constexpr uint32_t TUTORIAL_UI_EVENTS = TUT_EVENT_UI_POPUP | TUT_EVENT_UI_DESTROYED | TUT_EVENT_UI_READY;
// The kinds the manager's own update drives.
constexpr uint32_t TUTORIAL_UPDATE_EVENTS = TUT_EVENT_LOCATION | TUT_EVENT_TIMED | TUT_EVENT_AREA;

// Map action codes: the value of TUT_EVENT_MAP.
enum TutMapAction : int32_t {
    TUT_MAP_INVALID = 0,
    TUT_MAP_CENTERME = 1,
    TUT_MAP_ZOOMIN = 2,
    TUT_MAP_ZOOMOUT = 3,
    TUT_MAP_DRAG = 4,
    TUT_MAP_WAYPOINT = 5,
    TUT_MAP_REPORT = 6,
    TUT_MAP_TOGGLE = 7,
    TUT_MAP_ACTIVATE = 8,
    TUT_MAP_NUM = 9,
};

// Handler states.
enum TutHandlerState : int32_t {
    THS_GARBAGE = -1,
    THS_START = 0,
    THS_EVENT_IN = 1,
    THS_EVENT_OUT = 2,
};

// How a kind's value reaches Lua.
enum class TutLua : uint8_t { Signed, Unsigned, Boolean, Real, String, Object };
struct TutKindValues {
    int count;
    TutLua lua[5];
    const char* type[5]; // usertype of each Object value
};
// The fixed list of a kind (a single bit); count 0 for kinds without values.
const TutKindValues& tutKindValues(uint32_t kind);
