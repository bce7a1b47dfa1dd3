// Script arrays filled from native code.
#include "trel/js_local.h"

namespace Trel::js {

// Wraps a rooted engine array and keeps a native vector of Element handles beside it. Values live
// only in the script array; an Element holds just its index and a pointer back, which is nulled
// when the array drops it. Without a script object, writes and reads answer false.
Array::Array() : Object(NoScriptObject{})
{
    JSContext* cx = Context();
    // The engine's own array class can't carry a native, so this wraps a plain array.
    JSObject* made = nullptr;
    if (cx && !testing::TakeObjectFailure() && JS::GetCurrentRealmOrNull(cx))
        made = JS::NewArrayObject(cx, 0);
    if (!made) {
        if (cx)
            JS_ClearPendingException(cx);
        jsLog("JS_NewObject failure: Array.?.?\n");
        return;
    }
    AdoptRootedObject(made);
}

Array::~Array()
{
    // Others may still hold references to elements, so each is detached before the array goes; its
    // Get then returns false.
    for (auto& e : elements_)
        if (e)
            e->array_ = nullptr;
    elements_.clear();
}

bool Array::setElement(JS::HandleValue value, uint32_t index)
{
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw || index == UINT32_MAX)
        return false;
    // Rooted because storing the element can allocate and so collect.
    JS::RootedObject array(cx, raw);
    JSAutoRealm ar(cx, array);
    if (!JS_SetElement(cx, array, index, value)) {
        JS_ClearPendingException(cx);
        return false;
    }
    // Done only after the script write succeeded, so a failure leaves the vector unchanged. Index
    // 5 on an empty array gives size 6, with places 0 to 4 null.
    if (elements_.size() < size_t(index) + 1)
        elements_.resize(size_t(index) + 1);
    // An earlier handle for this place is cut off rather than left to show the new value.
    if (elements_[index])
        elements_[index]->array_ = nullptr;
    elements_[index] = new Element(this, index);
    return true;
}

bool Array::setAt(const Object& object, uint32_t index)
{
    JSContext* cx = Context();
    if (!cx)
        return false;
    JS::RootedValue v(cx, object.ScriptValue());
    return setElement(v, index);
}

void Array::clear()
{
    // The handles are dropped even when there is no script array to shorten.
    for (auto& e : elements_)
        if (e)
            e->array_ = nullptr;
    elements_.clear();
    JSContext* cx = Context();
    JSObject* raw = ScriptObject();
    if (!cx || !raw)
        return;
    JS::RootedObject array(cx, raw);
    JSAutoRealm ar(cx, array);
    if (!JS::SetArrayLength(cx, array, 0))
        JS_ClearPendingException(cx);
}

Array::Element* Array::ElementAt(size_t index) const
{
    return index < elements_.size() ? elements_[index].get() : nullptr;
}

bool Array::Element::Get(JS::MutableHandleValue vp) const
{
    vp.setUndefined();
    JSContext* cx = Trel::js::Context();
    if (!array_ || !cx || !array_->ScriptObject())
        return false;
    JS::RootedObject array(cx, array_->ScriptObject());
    JSAutoRealm ar(cx, array);
    // Reads the live array, so values that scripts stored there since show up too.
    return JS_GetElement(cx, array, index_, vp);
}

} // namespace Trel::js
