// The script face of native objects: class hooks, tiny-id accessors, shared prototypes and
// script running with an object's scope chain.
#include "trel/js_local.h"

#include <js/Realm.h>
#include <js/experimental/JitInfo.h>
#include <jsfriendapi.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace Trel::js {

extern int32_t g_liveObjects;

namespace {

// One getter and one setter native per tiny id: the engine no longer routes every property
// through class hooks, so each table row becomes an accessor whose native knows its id. Each
// also carries jit info, so compiled scripts call the typed op directly on native objects
// instead of going through a full native call. The interpreter's path goes through the class
// hooks, which find the native behind the object.
template <int Id>
bool tinyGet(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.thisv().isObject())
        return false;
    JS::RootedObject self(cx, &args.thisv().toObject());
    args.rval().setUndefined();
    return GetPropertyHook(cx, self, Id, args.rval());
}

// The argument slots belong to this call, so the native may change the value in place.
template <int Id>
bool tinySet(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.thisv().isObject())
        return false;
    JS::RootedObject self(cx, &args.thisv().toObject());
    args.rval().setUndefined(); // the callee's slot, not the argument's
    if (args.length() == 0) {
        JS::RootedValue value(cx);
        return SetPropertyHook(cx, self, Id, &value);
    }
    return SetPropertyHook(cx, self, Id, args[0]);
}

// The jit has checked the object's class and passes slot 0, the native, as the specialised
// this; a released native leaves a null pointer there, which stops the script. Every caller
// of a jit op hands it a result already set to undefined (the slot is traced while the op
// runs), so a native that leaves it alone answers undefined here too.
template <int Id>
bool tinyJitGet(JSContext* cx, JS::HandleObject, void* self, JSJitGetterCallArgs args)
{
    return self && static_cast<Object*>(self)->GetProperty(cx, Id, args.rval());
}

// The value is the caller's own copy (compiled code pushes it, the interpreter's path roots a
// copy), so the native may change it in place.
template <int Id>
bool tinyJitSet(JSContext* cx, JS::HandleObject, void* self, JSJitSetterCallArgs args)
{
    return self && static_cast<Object*>(self)->SetProperty(cx, Id, args[0]);
}

// Reads may stop the script, so no op is movable or infallible: a read hoisted ahead of its loop
// would run even when the loop runs no turn or the read sits behind a test that never passes,
// so a released native (or a GetProperty answering false) would stop a script that, as
// written, finishes; it would also stop it before statements the script runs first. A read
// changes no script object (GetProperty's contract), so compiled code needn't reload what it
// holds across one. Writes may change anything.
template <int Id>
constexpr JSJitInfo kGetterInfo = {{.getter = &tinyJitGet<Id>}, {.protoID = 0}, {.depth = 0},
                                   JSJitInfo::Getter, JSJitInfo::AliasDOMSets, JSVAL_TYPE_UNKNOWN,
                                   false, false, false, false, false, false, 0};
template <int Id>
constexpr JSJitInfo kSetterInfo = {{.setter = &tinyJitSet<Id>}, {.protoID = 0}, {.depth = 0},
                                   JSJitInfo::Setter, JSJitInfo::AliasEverything, JSVAL_TYPE_UNKNOWN,
                                   false, false, false, false, false, false, 0};

// PROP_SLOT rows: the value lives in a reserved slot the native keeps current, so a read needs
// no call into the native.
template <uint32_t Slot>
bool slotGet(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.thisv().isObject())
        return false;
    const Object* native = Object::FromScriptObject(&args.thisv().toObject());
    if (!native || native->SlotRowsStopped())
        return false;
    args.rval().set(JS::GetReservedSlot(&args.thisv().toObject(), Slot));
    return true;
}

template <uint32_t Slot>
bool slotJitGet(JSContext*, JS::HandleObject obj, void* self, JSJitGetterCallArgs args)
{
    if (!self || static_cast<const Object*>(self)->SlotRowsStopped())
        return false;
    args.rval().set(JS::GetReservedSlot(obj, Slot));
    return true;
}

// Inline form, on the prototype of live, extensible objects: compiled code loads the slot
// itself. The load is movable and may be dropped when unused: it cannot fail or change
// anything, because every object it can see has a native that answers (a native's death, its
// StopSlotRows, and any step that makes the object non-extensible, first move the object to
// the checked prototype below, which changes its shape, so compiled code guarding the old
// shape leaves for the interpreter before the load). Hoisting a load ahead of its loop is then unobservable; the
// value changes only inside calls and setters, which alias everything.
template <uint32_t Slot>
constexpr JSJitInfo kSlotInlineInfo = {{.getter = &slotJitGet<Slot>}, {.protoID = 0}, {.depth = 0},
                                       JSJitInfo::Getter, JSJitInfo::AliasDOMSets, JSVAL_TYPE_UNKNOWN,
                                       false, true, true, true, false, false, Slot};
// Checked form: a call that stops the script when the native is gone or its rows stopped, for
// objects that cannot be moved to another prototype any more.
template <uint32_t Slot>
constexpr JSJitInfo kSlotCheckedInfo = {{.getter = &slotJitGet<Slot>}, {.protoID = 0}, {.depth = 0},
                                        JSJitInfo::Getter, JSJitInfo::AliasDOMSets, JSVAL_TYPE_UNKNOWN,
                                        false, false, false, false, false, false, 0};

constexpr uint32_t kFixedSlots = 16; // the most fixed slots an object has

struct SlotAccessor {
    JSNative getter;
    const JSJitInfo* inlineInfo;
    const JSJitInfo* checkedInfo;
};

template <size_t... I>
constexpr std::array<SlotAccessor, sizeof...(I)> makeSlotAccessors(std::index_sequence<I...>)
{
    return {SlotAccessor{&slotGet<uint32_t(I)>, &kSlotInlineInfo<uint32_t(I)>, &kSlotCheckedInfo<uint32_t(I)>}...};
}
constexpr auto kSlotAccessors = makeSlotAccessors(std::make_index_sequence<kFixedSlots>());

struct TinyAccessors {
    JSNative getter;
    JSNative setter;
    const JSJitInfo* getterInfo;
    const JSJitInfo* setterInfo;
};

template <size_t... I>
constexpr std::array<TinyAccessors, 256> makeAccessors(std::index_sequence<I...>)
{
    return {TinyAccessors{&tinyGet<int(I) - 128>, &tinySet<int(I) - 128>, &kGetterInfo<int(I) - 128>,
                          &kSetterInfo<int(I) - 128>}...};
}
constexpr auto kAccessors = makeAccessors(std::make_index_sequence<256>());

// Holder of a class's functions and table properties, shared by all its objects.
const JSClass kPrototypeClass = {"TrelPrototype", 0, nullptr, nullptr, nullptr, nullptr};

using ProtoKey = std::tuple<JS::Realm*, const JSClass*, const FunctionSpec*, const PropertySpec*>;

// A class's prototype and, when its table has slot rows, the checked twin: the same functions
// and rows, with slot rows read through a call that checks the native.
struct Prototypes {
    std::unique_ptr<JS::PersistentRooted<JSObject*>> live;
    std::unique_ptr<JS::PersistentRooted<JSObject*>> checked;
};

std::map<ProtoKey, Prototypes>& prototypes()
{
    static auto* map = new std::map<ProtoKey, Prototypes>;
    return *map;
}

enum class SlotRows { Refuse, Inline, Checked };

bool hasSlotRows(const PropertySpec* properties)
{
    for (const PropertySpec* p = properties; p && p->name; ++p)
        if (p->flags & PROP_SLOT)
            return true;
    return false;
}

bool defineFunctionsOn(JSContext* cx, JS::HandleObject obj, const FunctionSpec* functions)
{
    for (const FunctionSpec* f = functions; f && f->name; ++f)
        if (!JS_DefineFunction(cx, obj, f->name, f->call, f->nargs, 0))
            return false;
    return true;
}

// `clasp`: the class of the objects that will carry the rows (slot rows must fit its slots).
bool definePropertiesOn(JSContext* cx, JS::HandleObject obj, const PropertySpec* properties, const JSClass* clasp,
                        SlotRows slotRows)
{
    for (const PropertySpec* p = properties; p && p->name; ++p) {
        const TinyAccessors& a = kAccessors[size_t(int(p->tinyId) + 128)];
        uint8_t attrs = uint8_t(((p->flags & PROP_ENUMERATE) ? JSPROP_ENUMERATE : 0) |
                                ((p->flags & PROP_PERMANENT) ? JSPROP_PERMANENT : 0));
        const bool readOnly = p->flags & PROP_READONLY;
        JSNative getter = a.getter;
        const JSJitInfo* getterInfo = a.getterInfo;
        if (p->flags & PROP_SLOT) {
            const uint32_t slots = clasp ? JSCLASS_RESERVED_SLOTS(clasp) : 0;
            if (slotRows == SlotRows::Refuse || p->slot < FIRST_VALUE_SLOT || p->slot >= slots || p->slot >= kFixedSlots)
                return false;
            getter = kSlotAccessors[p->slot].getter;
            getterInfo = slotRows == SlotRows::Inline ? kSlotAccessors[p->slot].inlineInfo
                                                      : kSlotAccessors[p->slot].checkedInfo;
        }
        const JSPropertySpec spec[2] = {
            JSPropertySpec::nativeAccessors(p->name, attrs, getter, getterInfo, readOnly ? nullptr : a.setter,
                                            readOnly ? nullptr : a.setterInfo),
            JS_PS_END};
        if (!JS_DefineProperties(cx, obj, spec))
            return false;
    }
    return true;
}

JSObject* prototypeFor(JSContext* cx, const JSClass* clasp, const FunctionSpec* functions,
                       const PropertySpec* properties)
{
    ProtoKey key{JS::GetCurrentRealmOrNull(cx), clasp, functions, properties};
    auto& map = prototypes();
    auto it = map.find(key);
    if (it != map.end())
        return it->second.live->get();
    auto make = [&](SlotRows slotRows) -> JSObject* {
        JS::RootedObject proto(cx, JS_NewObjectWithGivenProto(cx, &kPrototypeClass, nullptr));
        if (!proto || !defineFunctionsOn(cx, proto, functions) ||
            !definePropertiesOn(cx, proto, properties, clasp, slotRows))
            return nullptr;
        return proto;
    };
    Prototypes protos;
    JS::RootedObject live(cx, make(SlotRows::Inline));
    if (!live)
        return nullptr;
    protos.live = std::make_unique<JS::PersistentRooted<JSObject*>>(cx, live);
    if (hasSlotRows(properties)) {
        JSObject* checked = make(SlotRows::Checked);
        if (!checked)
            return nullptr;
        protos.checked = std::make_unique<JS::PersistentRooted<JSObject*>>(cx, checked);
    }
    map.emplace(key, std::move(protos));
    return live;
}

// Moves an object of a class with slot rows from the inline prototype to the checked one, so
// compiled code that loads its slots inline no longer applies to it (its shape changes). Done
// when its native goes and before it becomes non-extensible (after that it could not move).
// An object a script gave another prototype is left alone.
bool retireSlotRows(JSContext* cx, JS::HandleObject obj, const JSClass* clasp, const FunctionSpec* functions,
                    const PropertySpec* properties)
{
    auto it = prototypes().find(ProtoKey{JS::GetObjectRealmOrNull(obj), clasp, functions, properties});
    if (it == prototypes().end() || !it->second.checked)
        return true;
    bool ordinary = false;
    JS::RootedObject proto(cx);
    if (!JS_GetPrototypeIfOrdinary(cx, obj, &ordinary, &proto))
        return false;
    if (!ordinary || proto != it->second.live->get())
        return true;
    JS::RootedObject checked(cx, it->second.checked->get());
    return JS_SetPrototype(cx, obj, checked);
}

// As above, and then no script can give the object the inline prototype back: its prototype
// is fixed for good (it still takes new properties).
void retireForGood(JSContext* cx, JSObject* obj, const JSClass* clasp, const FunctionSpec* functions,
                   const PropertySpec* properties)
{
    JS::RootedObject rooted(cx, obj);
    JSAutoRealm ar(cx, rooted);
    bool immutable = false;
    if (!retireSlotRows(cx, rooted, clasp, functions, properties) || !JS_SetImmutablePrototype(cx, rooted, &immutable))
        JS_ClearPendingException(cx);
}

bool isGlobal(JSObject* obj)
{
    return JS::GetClass(obj)->flags & JSCLASS_IS_GLOBAL;
}

const char* firstName(const char* name)
{
    return name ? name : "?";
}

// Narrow script texts are taken byte for byte, as the interface's files always were.
std::u16string widen(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(char16_t(uint8_t(*p)));
    return out;
}

} // namespace

// The two differ only in the enumerate hook.
constexpr JSClassOps nativeOps(JSEnumerateOp enumerate)
{
    JSClassOps ops{};
    ops.enumerate = enumerate;
    ops.finalize = FinalizeHook;
    ops.trace = TraceHook;
    return ops;
}

const JSClassOps NativeClassOps = nativeOps(nullptr);
const JSClassOps SlotNativeClassOps = nativeOps(EnumerateHook);

// ---- hooks -------------------------------------------------------------------------------

Object* Object::FromScriptObject(JSObject* obj)
{
    if (!obj || !IsNativeClassOps(JS::GetClass(obj)->cOps))
        return nullptr;
    JS::Value v = JS::GetReservedSlot(obj, PRIVATE_SLOT);
    return v.isUndefined() ? nullptr : static_cast<Object*>(v.toPrivate());
}

bool GetPropertyHook(JSContext* cx, JS::HandleObject obj, int32_t tinyId, JS::MutableHandleValue vp)
{
    Object* native = Object::FromScriptObject(obj);
    return native && native->GetProperty(cx, tinyId, vp);
}

bool SetPropertyHook(JSContext* cx, JS::HandleObject obj, int32_t tinyId, JS::MutableHandleValue vp)
{
    Object* native = Object::FromScriptObject(obj);
    return native && native->SetProperty(cx, tinyId, vp);
}

bool EnumerateHook(JSContext* cx, JS::HandleObject obj)
{
    // Also runs for for-in and Object.keys: such objects simply read slot rows through the
    // checked call from then on.
    Object* native = Object::FromScriptObject(obj);
    if (!native || !native->slotRows_)
        return true;
    return retireSlotRows(cx, obj, native->clasp_, native->functions_, native->properties_);
}

void FinalizeHook(JS::GCContext*, JSObject* obj)
{
    Object* native = Object::FromScriptObject(obj);
    if (!native)
        return;
    native->Finalize();
    native->obj_.unbarrieredSet(nullptr);
    // Released after the collection: destructors unroot values.
    jsQueueRelease(native);
}

void TraceHook(JSTracer* trc, JSObject* obj)
{
    if (isGlobal(obj))
        JS_GlobalObjectTraceHook(trc, obj);
    Object* native = Object::FromScriptObject(obj);
    if (!native)
        return;
    // Objects move: the native's pointer to its own script object is an edge like any other.
    JS::TraceEdge(trc, &native->obj_, "trel native object");
    native->Trace(trc);
}

// ---- Object ------------------------------------------------------------------------------

Object::Object(const JSClass* clasp, const FunctionSpec* functions, const PropertySpec* properties)
{
    construct(clasp, nullptr, functions, properties);
}

Object::Object(const JSClass* clasp, JSContext*, JSObject* parent, const FunctionSpec* functions,
               const PropertySpec* properties)
{
    construct(clasp, parent, functions, properties);
}

Object::Object(NoScriptObject)
{
    ++g_liveObjects;
}

void Object::construct(const JSClass* clasp, JSObject* parentArg, const FunctionSpec* functions,
                       const PropertySpec* properties)
{
    ++g_liveObjects;
    clasp_ = clasp;
    functions_ = functions;
    properties_ = properties;
    if (!clasp)
        return;
    JSContext* cx = Context();
    auto fail = [&] {
        if (cx)
            JS_ClearPendingException(cx);
        jsLog("JS_NewObject failure: %s.%s.%s\n", firstName(clasp->name), firstName(functions ? functions->name : nullptr),
              firstName(properties ? properties->name : nullptr));
    };
    if (testing::TakeObjectFailure() || !cx) {
        fail();
        return;
    }

    if (clasp->flags & JSCLASS_IS_GLOBAL) {
        JS::RealmOptions options;
        JS::RootedObject global(cx, JS_NewGlobalObject(cx, clasp, nullptr, JS::FireOnNewGlobalHook, options));
        if (!global) {
            fail();
            return;
        }
        JSAutoRealm ar(cx, global);
        JS::SetReservedSlot(global, PRIVATE_SLOT, JS::PrivateValue(this));
        obj_ = global;
        if (!defineFunctionsOn(cx, global, functions) ||
            !definePropertiesOn(cx, global, properties, clasp, SlotRows::Refuse))
            JS_ClearPendingException(cx);
        return;
    }

    // Ordinary objects live in the global's realm; before there is one, none can be made.
    if (!JS::GetCurrentRealmOrNull(cx)) {
        fail();
        return;
    }
    JS::RootedObject parent(cx, parentArg ? parentArg : jsGlobalScriptObject());
    JS::RootedObject proto(cx);
    if (functions || properties) {
        proto = prototypeFor(cx, clasp, functions, properties);
        if (!proto) {
            fail();
            return;
        }
    }
    JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, clasp, proto));
    if (!obj) {
        fail();
        return;
    }
    JS::SetReservedSlot(obj, PRIVATE_SLOT, JS::PrivateValue(this));
    slotRows_ = hasSlotRows(properties);
    // A parent of another realm (another global's object) would be an edge across
    // compartments; such an object simply has no parent.
    if (parent && JS::GetObjectRealmOrNull(parent) == JS::GetCurrentRealmOrNull(cx))
        JS::SetReservedSlot(obj, PARENT_SLOT, JS::ObjectValue(*parent));
    obj_ = obj;
}

Object::~Object()
{
    --g_liveObjects;
    JSObject* obj = obj_.unbarrieredGet();
    JSContext* cx = Context();
    if (obj && cx && FromScriptObject(obj) == this) {
        JS::SetReservedSlot(obj, PRIVATE_SLOT, JS::PrivateValue(nullptr));
        if (slotRows_)
            retireForGood(cx, obj, clasp_, functions_, properties_);
    }
    root_.reset();
}

bool Object::GetProperty(JSContext*, int32_t, JS::MutableHandleValue)
{
    return true;
}

bool Object::SetProperty(JSContext*, int32_t, JS::MutableHandleValue)
{
    return true;
}

void Object::Finalize()
{
    obj_.unbarrieredSet(nullptr);
}

void Object::Trace(JSTracer*) {}

JSContext* Object::Context() const
{
    return Trel::js::Context();
}

JSObject* Object::ScriptObject() const
{
    if (!Context())
        return nullptr;
    if (root_)
        return root_->get();
    return obj_.get();
}

JS::Value Object::ScriptValue() const
{
    return JS::ObjectOrNullValue(ScriptObject());
}

void Object::AdoptRootedObject(JSObject* obj)
{
    root_ = std::make_unique<JS::PersistentRooted<JSObject*>>(Context(), obj);
    rootCount_ = 1;
}

// The script object whose value slot `slot` this native may store into, or null.
JSObject* Object::valueSlotObject(uint32_t slot) const
{
    if (!Context() || JS::RuntimeHeapIsBusy())
        return nullptr;
    JSObject* obj = ScriptObject();
    if (!obj || FromScriptObject(obj) != this || slot < FIRST_VALUE_SLOT ||
        slot >= JSCLASS_RESERVED_SLOTS(JS::GetClass(obj)))
        return nullptr;
    return obj;
}

void Object::StoreSlotValue(uint32_t slot, const JS::Value& value)
{
    JSObject* obj = valueSlotObject(slot);
    if (obj && !value.isGCThing())
        JS::SetReservedSlot(obj, slot, value);
}

void Object::StoreSlotThing(uint32_t slot, JS::HandleValue value)
{
    JSObject* obj = valueSlotObject(slot);
    if (!obj)
        return;
    // A slot may only point into the object's own compartment (a string: its zone; interned
    // words live in the atoms zone).
    if (value.isObject() ? JS::GetCompartment(&value.toObject()) != JS::GetCompartment(obj)
        : value.isString() ? JS::GetStringZone(value.toString()) != JS::GetObjectZone(obj)
                           : value.isGCThing())
        return;
    JS::SetReservedSlot(obj, slot, value);
}

void Object::StopSlotRows()
{
    JSContext* cx = Context();
    JSObject* obj = obj_.unbarrieredGet();
    if (slotRowsStopped_ || !slotRows_ || !cx || !obj || FromScriptObject(obj) != this)
        return;
    slotRowsStopped_ = true;
    retireForGood(cx, obj, clasp_, functions_, properties_);
}

void Object::AddRoot()
{
    JSContext* cx = Context();
    JSObject* obj = ScriptObject();
    if (!cx || !obj)
        return;
    if (rootCount_++ == 0)
        root_ = std::make_unique<JS::PersistentRooted<JSObject*>>(cx, obj);
}

void Object::RemoveRoot()
{
    if (rootCount_ > 0 && --rootCount_ == 0)
        root_.reset();
}

bool Object::buildScopeChain(JSContext*, JS::HandleObject self, JS::MutableHandleVector<JSObject*> chain) const
{
    // Innermost first; the global closes every chain by itself.
    JSObject* o = self;
    for (int depth = 0; o && !isGlobal(o); ++depth) {
        if (depth == 256 || !chain.append(o))
            return false;
        o = IsNativeClassOps(JS::GetClass(o)->cOps) ? JS::GetReservedSlot(o, PARENT_SLOT).toObjectOrNull() : nullptr;
    }
    return true;
}

bool Object::Evaluate(const char* text, const char* file)
{
    JSContext* cx = Context();
    if (!cx)
        return false;
    JS::RootedValue ignored(cx);
    return Evaluate(text, file, &ignored);
}

bool Object::Evaluate(const char* text, const char* file, JS::MutableHandleValue result)
{
    result.setNull();
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw || !text)
        return false;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    JS_ClearPendingException(cx);
    JS::RootedObjectVector chain(cx);
    if (!buildScopeChain(cx, self, &chain))
        return false;
    std::u16string source = widen(text);
    JS::SourceText<char16_t> src;
    JS::CompileOptions options(cx);
    options.setFileAndLine(file ? file : "", 0);
    bool ok = src.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed) &&
              (chain.empty() ? JS::Evaluate(cx, options, src, result) : JS::Evaluate(cx, chain, options, src, result));
    if (!ok) {
        jsReportPending(cx);
        result.setNull();
    }
    return ok;
}

Script::Script(JSContext* cx, JSScript* script, bool nonSyntactic) : script_(cx, script), nonSyntactic_(nonSyntactic) {}

std::unique_ptr<Script> Object::CompileScript(const char* text, const char* file)
{
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw || !text)
        return nullptr;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    JS_ClearPendingException(cx);
    bool nonSyntactic = !isGlobal(self);
    std::u16string source = widen(text);
    JS::SourceText<char16_t> src;
    JS::CompileOptions options(cx);
    options.setFileAndLine(file ? file : "", 0).setNonSyntacticScope(nonSyntactic);
    JS::RootedScript script(cx);
    if (src.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed))
        script = JS::Compile(cx, options, src);
    if (!script) {
        jsReportPending(cx);
        return nullptr;
    }
    return std::make_unique<Script>(cx, script, nonSyntactic);
}

bool Object::ExecuteScript(const Script& script, JS::MutableHandleValue result)
{
    result.setNull();
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw || !script.get())
        return false;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    JS_ClearPendingException(cx);
    JS::RootedObjectVector chain(cx);
    if (!buildScopeChain(cx, self, &chain) || script.NonSyntactic() == chain.empty())
        return false;
    JS::RootedScript rooted(cx, script.get());
    bool ok = chain.empty() ? JS_ExecuteScript(cx, rooted, result) : JS_ExecuteScript(cx, chain, rooted, result);
    if (!ok) {
        jsReportPending(cx);
        result.setNull();
    }
    return ok;
}

bool Object::CallFunctionName(const char* name, const JS::HandleValueArray& args, JS::MutableHandleValue result)
{
    result.setNull();
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw || !name)
        return false;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    JS_ClearPendingException(cx);
    JS::RootedValue function(cx);
    if (!JS_GetProperty(cx, self, name, &function)) {
        jsReportPending(cx);
        return false;
    }
    if (!function.isObject() || !JS::IsCallable(&function.toObject()))
        return false;
    JS::RootedValue thisv(cx, JS::ObjectValue(*self));
    if (!JS::Call(cx, thisv, function, args, result)) {
        jsReportPending(cx);
        result.setNull();
        return false;
    }
    return true;
}

bool Object::DefineFunctions(const FunctionSpec* functions)
{
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw)
        return false;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    bool ok = defineFunctionsOn(cx, self, functions);
    if (!ok)
        JS_ClearPendingException(cx);
    return ok;
}

bool Object::DefineProperties(const PropertySpec* properties)
{
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw)
        return false;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    bool ok = definePropertiesOn(cx, self, properties, JS::GetClass(self), SlotRows::Refuse);
    if (!ok)
        JS_ClearPendingException(cx);
    return ok;
}

bool Object::DefineProperty(const char* name, JS::HandleValue value, unsigned flags)
{
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw || !name)
        return false;
    JS::RootedObject self(cx, raw);
    JSAutoRealm ar(cx, self);
    unsigned attrs = ((flags & PROP_ENUMERATE) ? JSPROP_ENUMERATE : 0) | ((flags & PROP_READONLY) ? JSPROP_READONLY : 0) |
                     ((flags & PROP_PERMANENT) ? JSPROP_PERMANENT : 0);
    bool ok = JS_DefineProperty(cx, self, name, value, attrs);
    if (!ok)
        JS_ClearPendingException(cx);
    return ok;
}

bool Object::DefineProperty(const char* name, const Object& value, unsigned flags)
{
    JSContext* cx = Context();
    if (!cx)
        return false;
    JS::RootedValue v(cx, value.ScriptValue());
    return DefineProperty(name, v, flags);
}

} // namespace Trel::js
