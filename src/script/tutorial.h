#pragma once
// The tutorial manager: runs one tutorial or scenario rules script at a time in its own Lua
// machine, hands posted events and its timed, location and area checks to the handlers the
// script registered, keeps the player's tutorial completion masks and holds the time of day
// while a script runs. One static manager; main thread only.
//
// Handlers may add, remove, stop and start from inside a dispatch: removals only mark the record,
// and a stop, RemoveHandlers or a start asked for during a dispatch waits until it returns, so a
// running handler never loses its machine or its record.
#include "script/tutvalue.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct lua_State;
struct TutKindValues;

struct TutorialPoint {
    double x, y, z;
};

// One registered handler, owned by the manager's map. Scripts hold references to it; erasing
// it clears every such reference (its later use raises the nil-self error).
struct TutorialHandler {
    std::string name;
    std::string scope;    // global table holding the function; empty for a global function
    std::string callback; // the function's name in scope (or global)
    int32_t eventType = 0;
    int32_t state = 0;    // THS_ value
    int32_t called = 0;   // for scripts; the manager never changes it
    int32_t time = 0;     // timed: frame clock of the next call; area: altitude mode
    std::vector<TutorialPoint> points;
    float radius = 0;     // location: radius in metres; area: altitude limit
    int scriptRef = -2;   // the machine's reference to its script value (none: LUA_NOREF)
    // The machine's interned scope and callback names and the texts they were made from.
    int scopeRef = -2, callbackRef = -2;
    std::string refScope, refCallback;
};

class TutorialManager {
public:
    static TutorialManager* GetInstance();

    // Starts the named tutorial (path empty or null: found from the name under the script
    // folder), or queues it behind the running one. Always true.
    bool Start(const char* name, const char* path = nullptr);
    // True when stopped now; false when nothing runs or the stop waits (deferred, or asked for
    // inside a dispatch).
    bool Stop(bool deferred = true);
    bool IsRunning() const { return machine_ != nullptr; }
    // Runs code or a script file in the machine; nothing without one.
    void RunCode(const char* code);
    void RunScriptFile(const char* path);
    // Calls a global function of the script with text arguments; nothing without a machine.
    void CallFunction(const char* function, std::initializer_list<const char*> texts);

    // A handler record, or null for an empty function text. The function text is "fn" or
    // "table.fn"; an empty name makes the function text the key.
    TutorialHandler* AddHandler(int32_t kind, const char* function, const char* name);
    TutorialHandler* AddTimedHandler(const char* function, const char* name, int32_t seconds);
    TutorialHandler* AddLocationHandler(const char* function, const char* name, double x, double y, double z,
                                        float radius);
    TutorialHandler* AddAreaHandler(const char* function, const char* name, double x1, double y1, double z1,
                                    double x2, double y2, double z2);
    TutorialHandler* AddAreaHandlerEmpty(const char* function, const char* name);
    void RemoveHandler(const char* name);
    void RemoveHandlers();

    // Once per frame (the interface's per-frame step), also under loading screens.
    void Update();

    void SetComplete(const char* group, int32_t index, bool done);
    bool IsComplete(const char* group, int32_t index);
    // The stored mask as the game server reports it: no message.
    void SetCompleteMask(const char* group, uint64_t mask);
    uint64_t CompleteMask(const std::string& group) const;
    bool AllowStrat() const { return !machine_ || allowStrat; }
    void SetStratAllow(bool allow) { allowStrat = allow; }
    void SetScriptFolder(const char* folder) { scriptFolder = folder ? folder : ""; }

    // Hands the event to every handler of exactly that kind. Cheap when nothing waits for it.
    // The values are those of the kind's list (script/tutevent.h); others reach no handler.
    void PostEvent(uint32_t kind, std::initializer_list<TutValue> values = {})
    {
        if (machine_ && (eventMask_ & kind))
            dispatch(kind, values.begin(), int(values.size()));
    }
    void PostEvent(uint32_t kind, const TutValue& value) { PostEvent(kind, &value, 1); }
    void PostEvent(uint32_t kind, const TutValue* values, int count)
    {
        if (machine_ && (eventMask_ & kind))
            dispatch(kind, values, count);
    }

    // The interface scripts' post ("tutorialevent"): TUT_EVENT_MAP carries the value as a map
    // action code (0 when absent), any other kind one number, the value as a flag (1 when
    // absent); a kind whose values are texts, objects or several numbers reaches its handlers
    // without values. Kind 0 posts nothing. True when posted.
    bool PostScriptEvent(uint32_t kind, bool present, double value);

    // While set, the time of day reports the tutorial's fixed time.
    bool timeHeld() const { return timeHeld_; }
    uint32_t eventMask() const { return eventMask_; }
    const std::map<std::string, TutorialHandler>& handlers() const { return handlers_; }
    const std::string& name() const { return name_; }
    lua_State* machine() const { return machine_; }

    // Tests: forgets everything (stopping a running script) and reads time from the clock.
    using Clock = uint32_t (*)();
    void ResetForTest(Clock clock = nullptr);

private:
    struct Dispatch;
    void dispatch(uint32_t kind, const TutValue* values, int count);
    // The kind's values when the post carried them (shape null: none).
    bool callHandler(const std::string& key, TutorialHandler& h, const TutKindValues* shape, const TutValue* values,
                     bool located);
    void placeSpawnPoint();
    void forgetValue(TutorialHandler& h);
    void pushFunction(TutorialHandler& h);
    void eraseRecord(std::map<std::string, TutorialHandler>::iterator it);
    void applyRemovals();
    void clearHandlers();
    void afterDispatch();
    void stopNow();
    bool insideScript() const;
    uint32_t now() const;

    std::string name_, scriptPath, pendingName, pendingPath;
    lua_State* machine_ = nullptr;
    std::map<std::string, TutorialHandler> handlers_;
    std::vector<std::string> removals;
    std::map<std::string, int32_t> intervals;
    uint32_t eventMask_ = 0;
    uint32_t nextUpdate = 0;
    bool stopPending = false;
    std::map<std::string, uint64_t> completion;
    bool allowStrat = true;
    std::string scriptFolder = "tutorials/";
    bool spawnPlaced = false;
    bool timeHeld_ = false;
    // Dispatch depth and what waits for it to return.
    int depth_ = 0;
    bool stopAfterDispatch_ = false;
    bool clearAfterDispatch_ = false;
    bool stopping_ = false;
    bool closing_ = false; // the machine is being closed
    Clock clock_ = nullptr;
};
