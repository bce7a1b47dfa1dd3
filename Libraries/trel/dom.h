#pragma once
// Script elements of views: the script object ("element") through which page scripts read
// and change a view and reach the other views of its page.
//
// Every view of a tree built from markup gets one element (AttachElements), stored in the
// view's named objects under "dom"; all elements of a page share the element of the page's
// top view as their document, whose script object is the scope of the page's scripts. The
// element lives as long as the view holds it (plus one reference while its onload text is
// queued); when the view goes first the element forgets it, and every function or property
// of the element then stops the running script. Main thread only.
#include "trel/js.h"
#include "trel/view.h"

#include <memory>
#include <string>

namespace Trel {

class OnUpdatePeriodical;

namespace DOM {

class ElementDOM : public js::Object, public ViewBound {
public:
    static const JSClass kClass;
    static const js::FunctionSpec kFunctions[];
    static const js::PropertySpec kProperties[];

    // Value slots of the element's script class.
    static constexpr uint32_t kValueSlots = 2;

    // `document` null: the element is its own document. `clasp` null: "element"; another class
    // needs kValueSlots value slots (MakeClass(name, kValueSlots)).
    ElementDOM(View* view, ElementDOM* document, const JSClass* clasp = nullptr);
    ~ElementDOM() override;

    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    void ViewDestroyed(View* view) override;

    View* GetView() const { return view_; }
    ElementDOM* Document() const { return document_ ? document_ : const_cast<ElementDOM*>(this); }
    OnUpdatePeriodical* UpdatePeriodical() const { return update_.get(); }
    void SetUpdatePeriodical(OnUpdatePeriodical* periodical);
    bool LoadPending() const { return loadPending_; }
    void SetLoadPending(bool pending) { loadPending_ = pending; }

    // True while `element` is a live element (a pointer kept in a queued message is checked
    // here before it is followed).
    static bool IsLive(const ElementDOM* element);

private:
    View* view_;
    ElementDOM* document_;                     // null: itself
    ref_ptr<Referenced> documentRef_;          // keeps the document's native while we live
    std::unique_ptr<OnUpdatePeriodical> update_;
    std::unique_ptr<std::string> source_;
    bool loadPending_ = false;
};

// The element stored under "dom" in the view, or null.
ElementDOM* ElementOf(const View* view);
// Makes the elements of a freshly built tree (document null: the top's element becomes the
// document), queues onload texts and makes the onupdate periodicals.
void AttachElements(View* view, ElementDOM* document, const char* filePath);
// Evaluates the tree's "dom/script" texts in pre-order.
void RunElementScripts(View* view, const char* filePath);
// Installs both passes as the toolkit's view-script loader (LoadViewScripts).
void InstallViewScriptLoader();

} // namespace DOM

namespace js {
// The element behind `this`, or null.
DOM::ElementDOM* ThisElement(const JS::CallArgs& args);
} // namespace js

} // namespace Trel
