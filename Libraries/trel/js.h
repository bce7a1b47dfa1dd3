#pragma once
// The script bridge: one SpiderMonkey context for the whole process and the script face of
// native objects.
//
// A native class derives from Trel::js::Object and hands the base constructor its script
// class (MakeClass), a function table and a property table. Script reads and writes of a
// table property reach the native's GetProperty / SetProperty with the row's tiny id;
// properties that scripts add themselves are plain data properties the native never sees.
//
// A row marked PROP_SLOT keeps its value in a reserved slot of the script object instead: the
// native stores every new value there (SlotValue does it on each assignment) and reads never
// reach GetProperty, so compiled scripts load the value inline like a plain data property.
// Writes still go through SetProperty. Slot rows belong in the constructor's table of a
// MakeClass class with enough value slots; elsewhere they are refused. Objects of such a class
// keep their prototype for good once their native is gone. A native whose rows stop answering
// before it dies (its view went) calls StopSlotRows.
//
// Ownership: a native whose reference count is 0 belongs to its script object; when the
// collector finalises that object the native is released after the collection. A holder that
// keeps a native beyond script references takes a reference and calls AddRoot(); it calls
// RemoveRoot() before releasing. A native may die first: its script object then stays,
// table properties and native calls stop any script that touches them, script-added data
// stays readable.
//
// Natives reach their object with NativeThis<T>(args). Misuse (wrong `this`, missing
// arguments, a destroyed native) is answered by returning false without an exception, which
// stops the running script uncatchably and reports nothing.
//
// Raw engine pointers and values handed out here (ScriptObject, ScriptValue, the string
// conversions) are valid until the next allocation in the engine: root them (JS::Rooted, a
// result slot) before doing anything else. A native constructor that allocates script things
// after the base constructor roots ScriptObject() first.
//
// Main thread only. The engine headers must be included without DEBUG defined (the packaged
// engine is a release build; its js-config.h enforces this).
#include "trel/referenced.h"

#include <jsapi.h>
#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Initialization.h>
#include <js/Object.h>
#include <js/SourceText.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Trel::js {

class Object;

// ---- process-wide ------------------------------------------------------------------------

// Receives script errors: the message and the engine's report (file name, line).
using ErrorReporter = void (*)(JSContext* cx, const char* message, JSErrorReport* report);
// Receives the bridge's failure texts (each ends in a line break).
using LogCallback = void (*)(const char* text);

// Creates the one context (idempotent: 0 when already made). -1 when the engine or the
// context cannot be made; nothing is left half made. The runtime stays until process exit,
// where it is torn down.
int Init();
JSContext* Context(); // null before Init

// Makes `object` (built with a MakeGlobalClass class) the global: standard classes are set
// up on it, the bridge takes a reference and roots it. -1 when a global is already set, the
// object is not a global or has no script object.
int SetGlobalObject(Object* object);
Object* GetGlobalObject();

// The default reporter prints the message and a line break on standard output.
void SetErrorReporter(ErrorReporter reporter);
void SetLogCallback(LogCallback callback);

// Strings can be made once the global is set; before that these answer null (or the empty
// text).
// Constant words, made once and kept rooted for the life of the process.
JS::Value InternString(const char* text);
// New script strings. Texts longer than 16383 UTF-16 units are cut there (never inside a
// surrogate pair). ToJSStringA widens each byte to one unit (no UTF-8 decoding). Null text
// gives the empty string; engine failure gives null.
JS::Value ToJSString(const char16_t* text);
JS::Value ToJSStringA(const char* text);
// The value converted by the engine's string conversion into a static buffer (16383 units at
// most, valid until the next call); empty when the conversion throws (the exception is
// cleared).
const char16_t* ToWideString(JS::HandleValue value);

// A full, non-incremental collection; `shrink` also compacts and returns free memory.
// Natives whose script objects died are released before it returns (and after every
// collection the engine starts itself: the bridge owns the engine's GC callback).
void CollectGarbage(bool shrink = false);
// Natives (Trel::js::Object) currently alive.
int32_t LiveObjectCount();

// ---- tables ------------------------------------------------------------------------------

enum : uint8_t { PROP_ENUMERATE = 1, PROP_READONLY = 2, PROP_PERMANENT = 4, PROP_SLOT = 8 };

// Function table row; a row with a null name ends the table.
struct FunctionSpec {
    const char* name;
    JSNative call;
    uint8_t nargs;
    uint8_t flags; // always 0
    uint16_t extra;
};

// Property table row; a row with a null name ends the table. Read-only rows ignore writes.
// PROP_SLOT rows name the value slot (FIRST_VALUE_SLOT ...) that holds their value.
struct PropertySpec {
    const char* name;
    int8_t tinyId;
    uint8_t flags;
    uint8_t slot = 0;
};

extern const JSClassOps NativeClassOps;
// The same hooks plus the enumerate hook, for classes with value slots only: an enumerate hook
// costs every for-in over the object its iterator cache.
extern const JSClassOps SlotNativeClassOps;
inline bool IsNativeClassOps(const JSClassOps* ops) { return ops == &NativeClassOps || ops == &SlotNativeClassOps; }

// Value slots follow the native and the parent; all of them must be fixed slots of the object.
constexpr uint32_t FIRST_VALUE_SLOT = 2;
constexpr uint32_t MAX_VALUE_SLOTS = 14;

// The script class of a native: reserved slot 0 holds the native, slot 1 the parent, then
// `valueSlots` slots for PROP_SLOT rows (at most MAX_VALUE_SLOTS). Marked as a DOM class so
// compiled scripts may call its table accessors' jit ops directly.
constexpr JSClass MakeClass(const char* name, uint32_t valueSlots = 0)
{
    return JSClass{name,
                   JSCLASS_HAS_RESERVED_SLOTS(FIRST_VALUE_SLOT + (valueSlots < MAX_VALUE_SLOTS ? valueSlots : MAX_VALUE_SLOTS)) |
                       JSCLASS_FOREGROUND_FINALIZE | JSCLASS_IS_DOMJSCLASS,
                   valueSlots ? &SlotNativeClassOps : &NativeClassOps, nullptr, nullptr, nullptr};
}
// The class of the one global object.
constexpr JSClass MakeGlobalClass(const char* name)
{
    return JSClass{name, JSCLASS_GLOBAL_FLAGS | JSCLASS_FOREGROUND_FINALIZE, &NativeClassOps, nullptr, nullptr, nullptr};
}

// ---- objects -----------------------------------------------------------------------------

// A compiled script, rooted while it lives.
class Script {
public:
    Script(JSContext* cx, JSScript* script, bool nonSyntactic);
    JSScript* get() const { return script_.get(); }
    bool NonSyntactic() const { return nonSyntactic_; }

private:
    JS::PersistentRooted<JSScript*> script_;
    bool nonSyntactic_;
};

class Object : public Referenced {
public:
    // Parent: the global object (none before there is one). When the script object cannot be
    // made, "JS_NewObject failure: <class>.<first function>.<first property>\n" goes to the
    // log callback and the native lives on without one; every operation then does nothing.
    Object(const JSClass* clasp, const FunctionSpec* functions, const PropertySpec* properties);
    // As above with an explicit parent (null: the global's). The context argument is unused.
    Object(const JSClass* clasp, JSContext* cx, JSObject* parent, const FunctionSpec* functions,
           const PropertySpec* properties);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Clears the script object's pointer to this native.
    ~Object() override;

    // Table property access by tiny id. The default answers true and leaves `vp` undefined.
    // Returning false stops the script silently. A read must not run script or change script
    // objects: compiled scripts keep values they loaded across it.
    virtual bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp);
    virtual bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp);
    // Called by the collector as the script object dies: may not touch the engine.
    virtual void Finalize();
    // Natives holding JS::Heap members trace them here (runs during collections).
    virtual void Trace(JSTracer* trc);

    JSContext* Context() const;
    JSObject* ScriptObject() const;
    JS::Value ScriptValue() const;
    const JSClass* ScriptClass() const { return clasp_; }

    // Scripts run with this object, its parent, ... as the scope chain: `var` lands on this
    // object, `this` is this object, and names of the ancestors are visible. Errors go to the
    // reporter; a failed run gives false and a null result. Texts are taken byte for byte
    // (no UTF-8 decoding) and their lines count from 0.
    std::unique_ptr<Script> CompileScript(const char* text, const char* file);
    // Runs a script compiled for an object of the same kind (the global, or any other).
    bool ExecuteScript(const Script& script, JS::MutableHandleValue result);
    bool Evaluate(const char* text, const char* file, JS::MutableHandleValue result);
    bool Evaluate(const char* text, const char* file);
    // False (without a report) when the function is missing; false when it fails.
    bool CallFunctionName(const char* name, const JS::HandleValueArray& args, JS::MutableHandleValue result);

    bool DefineFunctions(const FunctionSpec* functions);
    bool DefineProperties(const PropertySpec* properties);
    // A plain data property.
    bool DefineProperty(const char* name, JS::HandleValue value, unsigned flags);
    bool DefineProperty(const char* name, const Object& value, unsigned flags);

    // Stores the value a PROP_SLOT row now answers. Numbers, booleans, null and undefined only
    // (anything else is ignored); ignored without a script object or outside the value slots.
    void StoreSlotValue(uint32_t slot, const JS::Value& value);
    // The same for any value, objects and strings included, which the slot keeps alive. An
    // object or string of another compartment (an interned word among them) is ignored.
    void StoreSlotThing(uint32_t slot, JS::HandleValue value);
    // From now on the slot rows stop the script as if the native were gone, for a native whose
    // rows stop answering before it dies. Its object keeps its prototype for good but still
    // takes new properties. Not during a collection.
    void StopSlotRows();
    bool SlotRowsStopped() const { return slotRowsStopped_; }

    // Keeps the script object alive until the matching RemoveRoot (calls nest).
    void AddRoot();
    void RemoveRoot();

    // The native behind a script object of a native class, or null.
    static Object* FromScriptObject(JSObject* obj);

protected:
    // For subclasses whose script object is not of a native class (Array).
    struct NoScriptObject {};
    explicit Object(NoScriptObject);
    void AdoptRootedObject(JSObject* obj);

private:
    friend bool EnumerateHook(JSContext* cx, JS::HandleObject obj);
    friend void TraceHook(JSTracer* trc, JSObject* obj);
    friend void FinalizeHook(JS::GCContext* gcx, JSObject* obj);
    void construct(const JSClass* clasp, JSObject* parent, const FunctionSpec* functions,
                   const PropertySpec* properties);
    bool buildScopeChain(JSContext* cx, JS::HandleObject self, JS::MutableHandleVector<JSObject*> chain) const;
    JSObject* valueSlotObject(uint32_t slot) const;

    JS::Heap<JSObject*> obj_;
    const JSClass* clasp_ = nullptr;
    const FunctionSpec* functions_ = nullptr;
    const PropertySpec* properties_ = nullptr;
    bool slotRows_ = false;        // the class table has PROP_SLOT rows
    bool slotRowsStopped_ = false; // StopSlotRows was called
    std::unique_ptr<JS::PersistentRooted<JSObject*>> root_;
    int rootCount_ = 0;
};

// The checked native behind `this`, or null (the caller then returns false).
template <class T>
T* NativeThis(const JS::CallArgs& args)
{
    if (!args.thisv().isObject())
        return nullptr;
    return dynamic_cast<T*>(Object::FromScriptObject(&args.thisv().toObject()));
}

// The class hooks. GetPropertyHook / SetPropertyHook dispatch a tiny-id access to the native
// behind `obj`; false (no exception) when there is none.
bool GetPropertyHook(JSContext* cx, JS::HandleObject obj, int32_t tinyId, JS::MutableHandleValue vp);
bool SetPropertyHook(JSContext* cx, JS::HandleObject obj, int32_t tinyId, JS::MutableHandleValue vp);
void FinalizeHook(JS::GCContext* gcx, JSObject* obj);
// Runs before an object is enumerated or made non-extensible: an object of a class with slot
// rows moves to the prototype that reads them through a checked call.
bool EnumerateHook(JSContext* cx, JS::HandleObject obj);
void TraceHook(JSTracer* trc, JSObject* obj);

// A native's value behind a PROP_SLOT row: every assignment also stores the value in the script
// object, so no write path can leave scripts reading an old value. T: int32_t, double or bool.
template <class T>
class SlotValue {
public:
    SlotValue(Object& owner, uint32_t slot, T initial = T()) : owner_(owner), slot_(slot) { *this = initial; }
    SlotValue(const SlotValue&) = delete;
    SlotValue& operator=(const SlotValue& other) { return *this = other.value_; }
    SlotValue& operator=(T value)
    {
        value_ = value;
        owner_.StoreSlotValue(slot_, toValue(value));
        return *this;
    }
    SlotValue& operator+=(T delta) { return *this = T(value_ + delta); }
    operator T() const { return value_; }
    T get() const { return value_; }

private:
    static JS::Value toValue(int32_t v) { return JS::Int32Value(v); }
    static JS::Value toValue(double v) { return JS::NumberValue(v); }
    static JS::Value toValue(bool v) { return JS::BooleanValue(v); }

    Object& owner_;
    uint32_t slot_;
    T value_{};
};

// A script array filled from native code. The array is a plain engine array kept rooted for
// the native's life; the owner keeps the native and returns ScriptValue() to scripts.
class Array : public Object {
public:
    class Element : public Referenced {
    public:
        Element(Array* array, uint32_t index) : array_(array), index_(index) {}
        uint32_t Index() const { return index_; }
        // The value now stored at this place of the script array.
        bool Get(JS::MutableHandleValue vp) const;

    private:
        friend class Array;
        Array* array_; // null once the array dropped this element
        uint32_t index_;
    };

    Array();
    ~Array() override;

    // Grows the native vector to index + 1 (new places empty) and stores the value.
    bool setElement(JS::HandleValue value, uint32_t index);
    bool setAt(const Object& object, uint32_t index);
    // Releases every element and sets the script array's length to 0.
    void clear();
    size_t size() const { return elements_.size(); }
    // Null for an empty place or past the end.
    Element* ElementAt(size_t index) const;

private:
    std::vector<ref_ptr<Element>> elements_;
};

// A script value held by native code, rooted while it lives.
class jsvalRef : public Referenced {
public:
    jsvalRef(JSContext* cx, JS::HandleValue value) : value_(cx, value) {}
    JS::Value get() const { return value_.get(); }

private:
    JS::PersistentRooted<JS::Value> value_;
};

} // namespace Trel::js
