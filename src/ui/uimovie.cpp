/*
 * Puts movies into interface pages and lets page scripts control them. The registration at the end
 * binds the "movie" tag to a builder that creates the view and loads its "src", and binds the
 * script class to a wrapper around that view. Script calls go from the script's this object to the
 * wrapper, then to the view and its player. A view has no player until a load succeeds, so
 * drawing, showing, hiding and the script functions test for one first.
 */
#include "ui/uimovie.h"

#include "ui/ui.h"
#include "ui/ui_local.h"

#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/js.h"
#include "trel/message.h"

#include <libxml/tree.h>

namespace {

class NullMoviePlayer : public MoviePlayer {
public:
    bool Open(const std::string&) override { return false; }
    void Play(uint32_t) override {}
    void Stop() override {}
    void Rewind() override {}
    void Update() override {}
    void Draw(float, float, float, float) override {}
    void SetRect(float, float, float, float) override {}
    void Visible(bool) override {}
    bool IsPlaying() const override { return false; }
};

} // namespace

std::unique_ptr<MoviePlayer> uiMakeMoviePlayer() { return std::make_unique<NullMoviePlayer>(); }

bool uiMovieView::Load(const std::string& name)
{
    // The new player is opened before anything is replaced, so a failed load leaves the current
    // player and rectangle as they were.
    std::unique_ptr<MoviePlayer> player = uiMakeMoviePlayer();
    if (!player->Open(name))
        return false;
    player_ = std::move(player);
    // The rectangle is kept as edges in root coordinates, not as a size. If the view's origin
    // converts to 100, 50 and it measures 320 x 240, rect_ becomes 100, 50, 420, 290. Draw passes
    // these stored values on.
    float x = 0, y = 0;
    ConvertToRoot(&x, &y);
    rect_[0] = x;
    rect_[1] = y;
    rect_[2] = x + Width();
    rect_[3] = y + Height();
    player_->SetRect(rect_[0], rect_[1], rect_[2], rect_[3]);
    player_->Rewind();
    return true;
}

void uiMovieView::Draw()
{
    if (!player_)
        return;
    player_->Update();
    player_->Draw(rect_[0], rect_[1], rect_[2], rect_[3]);
}

void uiMovieView::Show()
{
    if (player_)
        player_->Visible(true);
    View::Show();
}

void uiMovieView::Hide()
{
    if (player_)
        player_->Visible(false);
    View::Hide();
}

namespace {

class jsMovieView : public Trel::DOM::ElementDOM {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kOwn[];
    static const Trel::js::FunctionSpec kOwnFunctions[];
    jsMovieView(uiMovieView* view, Trel::DOM::ElementDOM* document) : ElementDOM(view, document, &kClass), view_(view)
    {
        DefineProperties(kOwn);
        DefineFunctions(kOwnFunctions);
    }
    // Hands out the view only while GetView() still returns the pointer given at construction;
    // otherwise null, which the callers treat as no movie.
    uiMovieView* Movie() const { return GetView() == view_ ? view_ : nullptr; }
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        // 100 is the id that kOwn gives to "playing"; other ids belong to the base element.
        // Without a view or a player the answer is false.
        if (id != 100)
            return ElementDOM::GetProperty(cx, id, vp);
        vp.setBoolean(Movie() && Movie()->Player() && Movie()->Player()->IsPlaying());
        return true;
    }
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        // An assignment to "playing" reports success but stores nothing.
        return id == 100 ? true : ElementDOM::SetProperty(cx, id, vp);
    }

private:
    uiMovieView* view_;
};

uiMovieView* thisMovie(const JS::CallArgs& args)
{
    // The cast gives null when the function is called on some other kind of element, so the script
    // functions then do nothing to a movie.
    auto* element = dynamic_cast<jsMovieView*>(Trel::js::ThisElement(args));
    return element ? element->Movie() : nullptr;
}

bool movie_play(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // One function serves as a toggle: a playing movie is stopped, otherwise it starts at the
    // current interface time.
    if (uiMovieView* movie = thisMovie(args); movie && movie->Player()) {
        if (movie->Player()->IsPlaying())
            movie->Player()->Stop();
        else
            movie->Player()->Play(uiNow());
    }
    args.rval().setBoolean(true);
    return true;
}

bool movie_rewind(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (uiMovieView* movie = thisMovie(args); movie && movie->Player())
        movie->Player()->Rewind();
    args.rval().setBoolean(true);
    return true;
}

bool movie_load(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // A call without arguments returns false to the script. With an argument the result is true
    // whether or not the movie opened; a script learns the state from "playing".
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return true;
    if (uiMovieView* movie = thisMovie(args))
        movie->Load(Trel::ToUtf8(Trel::js::ToWideString(args[0])));
    args.rval().setBoolean(true);
    return true;
}

const JSClass jsMovieView::kClass = Trel::js::MakeClass("movie", Trel::DOM::ElementDOM::kValueSlots);
const Trel::js::PropertySpec jsMovieView::kOwn[] = {
    {"playing", 100, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};
const Trel::js::FunctionSpec jsMovieView::kOwnFunctions[] = {
    {"play", movie_play, 0, 0, 0},
    {"rewind", movie_rewind, 0, 0, 0},
    {"load", movie_load, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

Trel::Referenced* makeMovieElement(const char*, Trel::View* view, Trel::Referenced* document)
{
    auto* movie = dynamic_cast<uiMovieView*>(view);
    return movie ? new jsMovieView(movie, dynamic_cast<Trel::DOM::ElementDOM*>(document)) : nullptr;
}

Trel::View* makeMovie(_xmlNode* e, Trel::View* parent)
{
    auto* view = new uiMovieView();
    // Attributes go on before the load, because Load measures the view's position and size.
    Trel::ApplyElementAttributes(view, e, parent);
    // xmlGetProp returns an allocated copy, or null without the attribute; the copy must be
    // released with xmlFree once Load has taken its own string.
    if (xmlChar* src = xmlGetProp(reinterpret_cast<xmlNode*>(e), reinterpret_cast<const xmlChar*>("src"))) {
        view->Load(reinterpret_cast<const char*>(src));
        xmlFree(src);
    }
    // The class "movie" is only a fallback; one that is already among the view's properties is
    // kept.
    const char* cls = nullptr;
    if (view->Properties()->FindString("dom/class", &cls) != 0)
        view->Properties()->addString("dom/class", "movie");
    return view;
}

} // namespace

void uiRegisterMovieElements()
{
    Trel::RegisterElement("movie", makeMovie);
    Trel::RegisterScriptClass("movie", makeMovieElement);
}
