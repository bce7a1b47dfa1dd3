// The markup builder over pages held in memory files: layout on several screens, every element
// name, styles, includes, entities and the number syntax.
// test-libs: trel_ui
#include "../../../tests/fakes/comma_locale.h"
#include "fake_gc.h"
#include "trel/builder.h"
#include "trel/listview.h"
#include "trel/menu.h"
#include "trel/textcontrol.h"
#include "trel/viewport.h"
#include "trel/widgets.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Trel;

namespace {

// Puts a text under a name among the memory files for as long as the object lives. A test declares
// one before the load that reads it and lets scope end the registration, so names cannot carry
// over into the next test.
struct MemFile {
    std::string name, text;
    MemFile(std::string n, std::string t) : name(std::move(n)), text(std::move(t))
    {
        // Uses the members rather than the parameters, which have already been moved from and may
        // be empty here. The bytes handed over belong to the object, so they last as long as the
        // registration does.
        RegisterMemoryFile(name.c_str(), text.data(), int64_t(text.size()));
    }
    // The body of a destructor runs before the members are destroyed, so the name is unregistered
    // while the text behind it still exists.
    ~MemFile() { UnregisterMemoryFile(name.c_str()); }
};

// One page shared by the layout table and by the test of every element. Both find views by id, so
// renaming an id or changing a size here means changing the expected values there. It also needs
// two other memory files of the fixture: the document type that declares greet, and part.uixml for
// the include.
const char kPage[] = R"XML(<?xml version="1.0"?>
<!DOCTYPE page SYSTEM "loc://ui.dtd">
<viewport id="root">
  <script>var loaded = 1;</script>
  <view id="box" width="200" height="100" onclick="go()"/>
  <view id="centred" aspectalign="center" x="0" y="0" width="100" height="100"/>
  <view id="limited" aspectlimit="width" x="0" y="0" width="100" height="100"/>
  <view id="topbottom" top="700" bottom="600" x="0" width="10"/>
  <view id="topheight" top="700" height="50" x="0" width="10"/>
  <view id="frame" x="0" y="0" width="500" height="100"><view id="inner" rright="10" width="100" height="10"/></view>
  <image id="image" src="pic" width="10" height="10"/>
  <stencil id="stencil" src="pic" width="10" height="10"/>
  <caption id="caption" label="&greet;"/>
  <tabview id="tabs" width="300" height="200" ontab="t()">
    <tab id="page0" label="One" tip="first"/>
    <tab id="page1" label="Two" align="right" showtab="no"/>
  </tabview>
  <button id="button" label="OK" toggle="true" width="80" height="20"/>
  <checkbox id="checkbox" label="Check" checked="true" width="80" height="20"/>
  <progressbar id="progress" minvalue="0" maxvalue="100" value="50" orient="rightleft" width="100" height="10"/>
  <stackview id="stack" width="10" height="10"><view id="s0"/><view id="s1"/></stackview>
  <list id="list" x="0" y="0" width="100" height="100"><row id="row0" width="100" height="20"/><row id="row1" width="100" height="30"/></list>
  <text id="text" width="200" height="50" maxlength="100">Hello</text>
  <textcontrol id="field" history="5" maxlength="8" obscure="true" fakelength="8" width="100" height="20"/>
  <imecontrol id="ime" width="10" height="10"/>
  <popup id="popup" width="100" height="20"><menuitem label="A"/><menuitem label="B"/></popup>
  <include file="part.uixml" onclick="inc()"/>
  <scrollbar id="scroll" minbarsize="30"/>
  <slider id="slider" orient="vertical" minvalue="0" maxvalue="10" width="20" height="100"/>
  <tooltip id="tip" width="100" height="20">Tip</tooltip>
  <window id="window" width="10" height="10"/>
  <contextmenu id="cm" label="Menu" hindent="4"><contextmenu id="cm1" label="Sub"/></contextmenu>
  <ctxmenu id="ctx" label="Ctx"/>
  <radiogroup id="group"><radiobutton id="r1" label="A" checked="true"/><radiobutton id="r2" label="B"/></radiogroup>
  <panel id="panel" label="Title" align="center" width="100" height="100"/>
  <console id="console" width="100" height="100"/>
  <mirror id="mirror" width="10" height="10"/>
</viewport>
)XML";

// Image lookup for the tests: the name "pic" gives texture 7 and any other name -1, so a test can
// tell from the number alone whether a picture was resolved. It fills the caller's structure and
// returns that same pointer.
ImageRef* pictures(ImageRef* out, const char* name, int)
{
    out->texture = std::string(name) == "pic" ? 7 : -1;
    return out;
}

// Keeps a viewport and the three files that the shared page needs. The lookups, the drawer factory
// and the screen size are set through free functions and outlive the fixture object, which is why
// they are set and reset around each test.
class Builder : public ::testing::Test {
protected:
    // The image lookup has to be in place before a load, because the page names its pictures in
    // attributes. Starting without a drawer factory keeps styles out of every test that does not
    // install one itself.
    void SetUp() override
    {
        SetImageLookup(pictures);
        SetDrawerFactory(nullptr);
    }
    // Drops the viewport first and then puts back the shared settings. The wide text lookup is not
    // among them, so a test that sets it has to clear it itself.
    void TearDown() override
    {
        vp.reset();
        SetImageLookup(nullptr);
        SetDrawerFactory(nullptr);
        SetTextLookup(nullptr);
        // Each load leaves its own screen size behind, so the size the other tests start from is
        // restored here.
        SetScreenSize(1024, 768, 3);
    }
    // Sets the screen size before it builds, since the scale factors of the page follow from it.
    // Every call replaces the viewport, so views from an earlier load must not be used afterwards.
    // To build a second file into the same viewport, tests call LoadFile with vp.get() instead.
    // The result is null when the file gives no view.
    View* load(const char* path, float w, float h)
    {
        SetScreenSize(w, h, 3);
        vp = std::make_unique<Viewport>(new trel_test::FakeContext(), 0, 0, w, h);
        return ViewBuilder::LoadFile(path, &MemoryFiles, vp.get());
    }
    template <class T = View>
    T* find(const char* name)
    {
        // A null result means either that no view has the name or that the view is of another
        // class. A non-null find<Button>("b") therefore checks both at once, and a null
        // find<ImageView> needs a plain find() beside it to show that the view exists.
        return dynamic_cast<T*>(vp->FindView(name));
    }

    std::unique_ptr<Viewport> vp;
    MemFile dtd{"loc://ui.dtd", "<!ENTITY greet \"hello\">"};
    MemFile part{"part.uixml", "<button id=\"included\" label=\"In\" width=\"10\" height=\"10\"/>"};
    MemFile page{"page.uixml", kPage};
};

// One row of the layout table: the screen to load the shared page on, the id to look up, and the
// frame that view must have.
struct Frame {
    float w, h;
    const char* id;
    float x, y, width, height;
};

// GoogleTest finds this through the namespace of the type, so it has to stay beside the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Frame& r, std::ostream* os) { *os << r.w << "x" << r.h << " " << r.id; }

// Builder already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class PageLayout : public Builder, public ::testing::WithParamInterface<Frame> {};

// Loads the page afresh for each row. Positions are relative to the parent and y grows upwards, so
// a view given by its top gets y = top - height: "topheight" has 700 - 50 = 650.
TEST_P(PageLayout, ElementsLandWhereTheScreenPutsThem)
{
    const Frame& f = GetParam();
    ASSERT_NE(load("page.uixml", f.w, f.h), nullptr);
    View* v = find(f.id);
    ASSERT_NE(v, nullptr) << f.id;
    EXPECT_FLOAT_EQ(v->X(), f.x) << f.id;
    EXPECT_FLOAT_EQ(v->Y(), f.y) << f.id;
    EXPECT_FLOAT_EQ(v->Width(), f.width) << f.id;
    EXPECT_FLOAT_EQ(v->Height(), f.height) << f.id;
}

// Without x or y a view is centred: "box" lands at (1024 - 200) / 2 = 412 and (768 - 100) / 2 =
// 334. At 2048x1536 its size doubles first, which gives (2048 - 400) / 2 = 824. "inner" keeps 10
// from the right edge of its parent, 500 - 10 - 100 = 390, and is centred vertically, (100 - 10) /
// 2 = 45. List rows stack down from the top: the first is at 100 - 20 = 80, the second at 80 - 30
// = 50.
INSTANTIATE_TEST_SUITE_P(Screens, PageLayout,
                         ::testing::Values(Frame{1024, 768, "root", 0, 0, 1024, 768},
                                           Frame{1024, 768, "box", 412, 334, 200, 100},
                                           Frame{2048, 1536, "box", 824, 668, 400, 200},
                                           Frame{5760, 1080, "root", 0, 0, 5760, 1080},
                                           // Triple-wide: the centred page starts a third in, scaled by 1920 / 1024.
                                           Frame{5760, 1080, "centred", 1920, 0, 187.5f, 140.625f},
                                           Frame{1024, 768, "centred", 0, 0, 100, 100},
                                           // Widths follow the vertical scale.
                                           Frame{2048, 768, "limited", 0, 0, 100, 100},
                                           Frame{2048, 768, "box", 824, 334, 400, 100},
                                           Frame{1024, 768, "topbottom", 0, 600, 10, 100},
                                           Frame{1024, 768, "topheight", 0, 650, 10, 50},
                                           Frame{1024, 768, "inner", 390, 45, 100, 10},
                                           Frame{1024, 768, "row0", 0, 80, 100, 20},
                                           Frame{1024, 768, "row1", 0, 50, 100, 30},
                                           Frame{1024, 768, "included", 507, 379, 10, 10}));

// Walks the shared page at its unscaled size, so the attribute values can be compared as written.
// The lookups name the expected class, which makes each of them a check of the element's type as
// well.
TEST_F(Builder, EveryElementMakesItsClassWithItsAttributes)
{
    ASSERT_NE(load("page.uixml", 1024, 768), nullptr);
    View* root = find("root");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->AcceptsMouseClicks());
    EXPECT_STREQ(root->FindFilePath(), "page.uixml");
    const char* script = nullptr;
    // FindString answers 0 when the property exists. The builder does not run the script; it
    // stores the text as a property of the view that encloses the element, here the root.
    EXPECT_EQ(root->Properties()->FindString("dom/script", &script), 0);
    EXPECT_STREQ(script, "var loaded = 1;");
    const char* onclick = nullptr;
    // Event attributes are stored the same way, under "dom/" and the attribute name, where the
    // script side finds them.
    EXPECT_EQ(find("box")->Properties()->FindString("dom/onclick", &onclick), 0);
    EXPECT_STREQ(onclick, "go()");

    // Texture 7 shows that src went through the image lookup.
    EXPECT_EQ(find<ImageView>("image")->Image().texture, 7);
    EXPECT_EQ(find<StencilView>("stencil")->Image().texture, 7);
    EXPECT_STREQ(find<Caption>("caption")->GetValue().ToString(), "hello") << "entity from the DTD";

    auto* tabs = find<TabView>("tabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->TabCount(), 2);
    EXPECT_EQ(tabs->Tab(0).label, u"One");
    EXPECT_EQ(tabs->Tab(0).tooltip, u"first");
    EXPECT_FALSE(find("page0")->HasTooltip()) << "the tip moved to the tab";
    // The value 1 stands for align="right" on the tab element.
    EXPECT_EQ(tabs->Tab(1).alignment, 1);
    EXPECT_FALSE(tabs->Tab(1).shown);
    EXPECT_EQ(tabs->Properties()->FindString("dom/ontab", &onclick), 0);

    auto* button = find<Button>("button");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsToggle());
    EXPECT_STREQ(button->Label().ToString(), "OK");
    EXPECT_TRUE(find<Checkbox>("checkbox")->GetValue().AsBool());
    auto* progress = find<ProgressBar>("progress");
    // With the range 0 to 100, the value 50 is a fraction of 0.5. Filling from the right, the bar
    // of width 100 then starts at x = 50, where a left to right bar would start at 0.
    EXPECT_FLOAT_EQ(progress->Fraction(), 0.5f);
    float r[4];
    progress->FillRect(r);
    EXPECT_FLOAT_EQ(r[0], 50) << "right to left";
    EXPECT_EQ(find<StackView>("stack")->CountChildren(), 2);
    // A stack view shows one child at a time, so the second one starts hidden.
    EXPECT_FALSE(find("s1")->IsVisible());
    EXPECT_EQ(find<ListView>("list")->CountRows(), 2);
    // The two rows are 20 and 30 high, which adds up to 50.
    EXPECT_FLOAT_EQ(find("list")->ContentHeight(), 50);
    EXPECT_EQ(find<TextView>("text")->Text(), u"Hello");
    auto* field = find<TextControl>("field");
    ASSERT_NE(field, nullptr);
    // No text was given to the field. The eight mask characters come from fakelength together with
    // obscure, so the length shown tells nothing about the length held.
    EXPECT_EQ(field->MaxLength(), 8);
    EXPECT_EQ(field->ShownText(), u"********") << "fake length 8";
    EXPECT_NE(find<IMEControl>("ime"), nullptr);
    auto* popup = find<PopupMenuButton>("popup");
    ASSERT_NE(popup, nullptr);
    // The menuitem elements become items of the popup's menu and not child views.
    ASSERT_EQ(popup->GetMenu()->CountItems(), 2);
    EXPECT_EQ(popup->GetMenu()->ItemAt(1)->Label(), u"B");
    auto* included = find<Button>("included");
    ASSERT_NE(included, nullptr);
    // An included view becomes a direct child of the element around the include, with no view in
    // between. Attributes of the include element, here onclick, are set on the included view.
    EXPECT_EQ(included->Parent(), root);
    EXPECT_EQ(included->Properties()->FindString("dom/onclick", &onclick), 0);
    EXPECT_STREQ(onclick, "inc()");
    auto* scroll = find<Scrollbar>("scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_FLOAT_EQ(scroll->MinBarSize(), 30) << "minbarsize takes effect";
    EXPECT_EQ(scroll->Layer(), 100);
    // The scrollbar is followed by several siblings in the markup, yet it ends up as the last
    // child because its layer is 100. Code that goes by child index cannot rely on markup order
    // here.
    EXPECT_EQ(root->ChildAt(root->CountChildren() - 1), scroll) << "raised above its siblings";
    auto* slider = find<Slider>("slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->IsHorizontal());
    EXPECT_FLOAT_EQ(slider->Maximum(), 10);
    auto* tip = find<TextView>("page.uixml");
    ASSERT_NE(tip, nullptr) << "a tooltip is named after its file";
    EXPECT_FALSE(tip->IsVisible());
    // The width of a tooltip acts as its maximum width.
    float mw, mh;
    tip->GetMaxSize(&mw, &mh);
    EXPECT_FLOAT_EQ(mw, 100);
    EXPECT_TRUE(find("window")->IsWindow());
    auto* cm = find<ContextMenu>("cm");
    ASSERT_NE(cm, nullptr);
    // The nested contextmenu is held as a submenu of the outer one.
    EXPECT_EQ(cm->Submenus().size(), 1u);
    EXPECT_NE(find<CtxMenu>("ctx"), nullptr);
    EXPECT_TRUE(find<RadioButton>("r1")->GetValue().AsBool());
    EXPECT_FALSE(find<RadioButton>("r2")->GetValue().AsBool());
    EXPECT_NE(find<RadioGroup>("group"), nullptr);
    EXPECT_STREQ(find<Panel>("panel")->GetValue().ToString(), "Title");
    EXPECT_NE(find<ConsoleView>("console"), nullptr);
    EXPECT_NE(find<MirrorView>("mirror"), nullptr);
}

// On a screen twice as large in both directions the 30 from the markup becomes 60. Both axes have
// the same factor here, so the row does not show which one applies.
TEST_F(Builder, ScaledPagesScaleTheMinimumBarSizeToo)
{
    ASSERT_NE(load("page.uixml", 2048, 1536), nullptr);
    EXPECT_FLOAT_EQ(find<Scrollbar>("scroll")->MinBarSize(), 60);
}

// The second document type is registered as a memory file, so it could be opened by name. The test
// passes only if the builder does not take the entity from it.
TEST_F(Builder, OtherDocumentTypesAreNeverRead)
{
    MemFile other("other.dtd", "<!ENTITY greet \"leaked\">");
    MemFile doc("other.uixml", "<?xml version=\"1.0\"?>\n<!DOCTYPE page SYSTEM \"other.dtd\">\n"
                               "<caption id=\"c\" label=\"x&greet;\" width=\"10\" height=\"10\"/>");
    View* v = load("other.uixml", 1024, 768);
    // Both outcomes are accepted: the builder may refuse the document, or build the caption with
    // the reference left unresolved. Only the replacement text showing up is a failure.
    if (v) {
        const Value value = v->GetValue();
        EXPECT_EQ(std::u16string(value.ToWideString()).find(u"leaked"), std::u16string::npos);
    }
}

// Here a includes b, and b includes both a and itself. A file that is still being built higher up
// in the chain is skipped, so building ends with one view for each file.
TEST_F(Builder, IncludesNeverLoopBackIntoTheirOwnChain)
{
    MemFile a("a.uixml", "<view id=\"a\" width=\"10\" height=\"10\"><include file=\"b.uixml\"/></view>");
    MemFile b("b.uixml", "<view id=\"b\" width=\"10\" height=\"10\"><include file=\"a.uixml\"/>"
                         "<include file=\"b.uixml\"/></view>");
    View* top = load("a.uixml", 1024, 768);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(find("b"), nullptr);
    EXPECT_EQ(find("b")->CountChildren(), 0) << "neither a nor b is built again inside b";
    // The chain is per load: the same file can be included twice side by side.
    MemFile twice("twice.uixml", "<view id=\"t\" width=\"10\" height=\"10\"><include file=\"part.uixml\"/>"
                                 "<include file=\"part.uixml\"/></view>");
    // Building into the existing viewport, part.uixml leaves the chain once its first include is
    // finished, and so the second include builds it again.
    View* t = ViewBuilder::LoadFile("twice.uixml", &MemoryFiles, vp.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->CountChildren(), 2);
}

// The first load creates the viewport and the second call uses the same one, so the child count at
// the end covers both failures.
TEST_F(Builder, MissingAndBrokenFilesGiveNoView)
{
    MemFile junk("junk.uixml", "not markup at all");
    EXPECT_EQ(load("missing.uixml", 1024, 768), nullptr);
    EXPECT_EQ(ViewBuilder::LoadFile("junk.uixml", &MemoryFiles, vp.get()), nullptr);
    EXPECT_EQ(vp->CountChildren(), 0);
}

// An element with an unknown name makes no view itself, but its children are still built and
// attached to the nearest view above, so "kid" ends up directly under "top".
TEST_F(Builder, UnknownElementsPassTheirChildrenOnAndTopScriptsAreIgnored)
{
    MemFile doc("unknown.uixml", "<view id=\"top\" width=\"10\" height=\"10\"><nosuch><view id=\"kid\"/></nosuch>"
                                 "<menuitem label=\"x\"/><tab id=\"plain\"/></view>");
    ASSERT_NE(load("unknown.uixml", 1024, 768), nullptr);
    ASSERT_NE(find("kid"), nullptr);
    EXPECT_EQ(find("kid")->Parent(), find("top"));
    // Compares the exact class, since a dynamic_cast to View would also accept every subclass. On
    // a missing view typeid would throw std::bad_typeid, which fails the test as well.
    EXPECT_EQ(typeid(*find("plain")), typeid(View)) << "a tab outside a tab view is a plain view";
    MemFile lone("lone.uixml", "<script>var x;</script>");
    // A script needs a view to be stored on. With neither a parent nor an element that makes a
    // view, the load gives null.
    EXPECT_EQ(ViewBuilder::LoadFile("lone.uixml", &MemoryFiles, nullptr), nullptr);
    // Without any parent, views below a root that makes none are not handed out (nor leaked).
    MemFile orphan("orphan.uixml", "<nosuch><view/><view/></nosuch>");
    View* last = ViewBuilder::LoadFile("orphan.uixml", &MemoryFiles, nullptr);
    EXPECT_EQ(last, nullptr);
}

// The class attribute replaces the element name when the view is made, and does so a single time:
// "button" with class "button" would otherwise lead back to itself without end.
TEST_F(Builder, ClassAttributesPickAnotherElementOnce)
{
    MemFile doc("class.uixml", "<view id=\"top\" width=\"10\" height=\"10\"><view id=\"b\" class=\"button\" "
                               "width=\"10\" height=\"10\"/><button id=\"self\" class=\"button\"/></view>");
    ASSERT_NE(load("class.uixml", 1024, 768), nullptr);
    ASSERT_NE(find<Button>("b"), nullptr);
    const char* cls = nullptr;
    // The attribute is also kept as a property, so scripts and styles can read the class after it
    // has been used.
    EXPECT_EQ(find("b")->Properties()->FindString("dom/class", &cls), 0);
    EXPECT_STREQ(cls, "button");
    EXPECT_NE(find<Button>("self"), nullptr) << "a class naming its own element does not recurse";
}

// Each progress bar names one of its two pictures, and the other must still read -1. This catches
// a builder that puts a picture in the wrong slot or in both.
TEST_F(Builder, ImagesGoOnlyToTheElementsThatTakeThem)
{
    MemFile doc("images.uixml",
                "<view id=\"top\" width=\"100\" height=\"100\">"
                "<progressbar id=\"filled\" fill=\"pic\" width=\"10\" height=\"10\"/>"
                "<progressbar id=\"backed\" background=\"pic\" width=\"10\" height=\"10\"/>"
                "<image id=\"plainimage\" class=\"view\" src=\"pic\" width=\"10\" height=\"10\"/>"
                "<stencil id=\"plainstencil\" class=\"view\" src=\"pic\" width=\"10\" height=\"10\"/></view>");
    ASSERT_NE(load("images.uixml", 1024, 768), nullptr);
    ASSERT_NE(find<ProgressBar>("filled"), nullptr);
    ASSERT_NE(find<ProgressBar>("backed"), nullptr);
    EXPECT_EQ(find<ProgressBar>("filled")->Fill().texture, 7);
    EXPECT_EQ(find<ProgressBar>("filled")->Background().texture, -1);
    EXPECT_EQ(find<ProgressBar>("backed")->Fill().texture, -1);
    EXPECT_EQ(find<ProgressBar>("backed")->Background().texture, 7);
    // A class that makes another element leaves the source with nothing to take it.
    ASSERT_NE(find("plainimage"), nullptr);
    EXPECT_EQ(find<ImageView>("plainimage"), nullptr);
    ASSERT_NE(find("plainstencil"), nullptr);
    EXPECT_EQ(find<StencilView>("plainstencil"), nullptr);
}

// An attribute text and whether a view carrying it is enabled.
struct BoolRow {
    const char* text;
    bool enabled;
};

// The quotes make the row with the empty text visible in a failure message.
void PrintTo(const BoolRow& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class EnabledAttr : public Builder, public ::testing::WithParamInterface<BoolRow> {};

// Checks the attribute on a built view and ParseBool on the same text, so the two cannot drift
// apart.
TEST_P(EnabledAttr, OnlyFalseNoAndZeroDisable)
{
    const std::string text = std::string("<view id=\"v\" enabled=\"") + GetParam().text + "\" width=\"1\" height=\"1\"/>";
    MemFile doc("enabled.uixml", text);
    ASSERT_NE(load("enabled.uixml", 1024, 768), nullptr);
    EXPECT_EQ(find("v")->IsEnabled(), GetParam().enabled);
    EXPECT_EQ(ViewBuilder::ParseBool(GetParam().text), GetParam().enabled);
}

// Only the exact lower case words and "0" count as false. "False", "off" and the empty text all
// leave the view enabled.
INSTANTIATE_TEST_SUITE_P(Texts, EnabledAttr,
                         ::testing::Values(BoolRow{"no", false}, BoolRow{"0", false}, BoolRow{"false", false},
                                           BoolRow{"False", true}, BoolRow{"off", true}, BoolRow{"", true},
                                           BoolRow{"yes", true}));

// One document holding a single button, put together from an optional document type and an
// optional label.
struct LabelRow {
    const char* what;
    const char* head; // before the element: a document type or nothing
    const char* label; // the label attribute as written, or null for none
    const char* expected;
};

void PrintTo(const LabelRow& r, std::ostream* os) { *os << r.what; }

class LabelAttr : public Builder, public ::testing::WithParamInterface<LabelRow> {};

// Attributes read as libxml2 gives them: references resolved, defaults from either DTD.
TEST_P(LabelAttr, ReadAsTheDocumentDeclaresThem)
{
    const LabelRow& r = GetParam();
    MemFile dtd2("loc://labels.dtd", "<!ATTLIST button label CDATA \"External\">");
    std::string text = std::string("<?xml version=\"1.0\"?>\n") + r.head + "<button id=\"b\"";
    // Null leaves the attribute out, so a default from a document type can take its place. An
    // empty string still writes label="", which counts as a value of its own and gives an empty
    // label.
    if (r.label)
        text += std::string(" label=\"") + r.label + "\"";
    text += " width=\"1\" height=\"1\"/>";
    MemFile doc("label.uixml", text);
    View* v = load("label.uixml", 1024, 768);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(dynamic_cast<Button*>(v), nullptr);
    EXPECT_STREQ(dynamic_cast<Button*>(v)->Label().ToString(), r.expected);
}

// In the second row &#66; is the character B, so "A&#66;C&amp;&lt;" reads as "ABC&<". Where a
// default and a written value meet, the written one wins.
INSTANTIATE_TEST_SUITE_P(
    Documents, LabelAttr,
    ::testing::Values(
        LabelRow{"plain", "", "Go", "Go"},
        LabelRow{"references", "", "A&#66;C&amp;&lt;", "ABC&<"},
        LabelRow{"empty", "", "", ""},
        LabelRow{"internal default", "<!DOCTYPE button [<!ATTLIST button label CDATA \"Inner\">]>", nullptr, "Inner"},
        LabelRow{"own value over the default", "<!DOCTYPE button [<!ATTLIST button label CDATA \"Inner\">]>", "Mine",
                 "Mine"},
        LabelRow{"external default", "<!DOCTYPE button SYSTEM \"loc://labels.dtd\">", nullptr, "External"},
        LabelRow{"entity of the internal subset", "<!DOCTYPE button [<!ENTITY w \"word\">]>", "a &w; b", "a word b"},
        LabelRow{"no declaration", "<!DOCTYPE button [<!ENTITY w \"word\">]>", nullptr, ""}));

// White space is removed inside values as well as around them, so the font name arrives as one
// word. Anything that compares font names from a style has to expect that form.
TEST_F(Builder, StyleDeclarationsReachTheDrawerWithoutWhiteSpace)
{
    CSSViewDrawerFactory factory(nullptr, pictures);
    // Installed before the load, so that the views get their drawers from this factory while the
    // page is built.
    SetDrawerFactory(&factory);
    MemFile doc("style.uixml", "<view id=\"top\" width=\"10\" height=\"10\">"
                               "<view id=\"s\" width=\"10\" height=\"10\" style=\" color : #ff0000 ; font-size: 12;"
                               " font-family: Times New Roman; junk; width:120;height :40;\"/>"
                               "<slider id=\"sl\" width=\"100\" height=\"20\" style=\"thumb-width: 6\"/></view>");
    ASSERT_NE(load("style.uixml", 1024, 768), nullptr);
    auto* css = dynamic_cast<CSSViewDrawer*>(find("s")->Drawer());
    ASSERT_NE(css, nullptr);
    EXPECT_STREQ(css->StyleProperty("color"), "#ff0000");
    EXPECT_STREQ(css->StyleProperty("font-size"), "12");
    EXPECT_STREQ(css->StyleProperty("font-family"), "TimesNewRoman");
    // The five are color, font-size, font-family, width and height.
    EXPECT_EQ(css->StyleProperties().size(), 5u) << "a part without a colon and the trailing ';' add nothing";
    float r, g, b, a;
    find("s")->GetTextColor(&r, &g, &b, &a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 0);
    float w, h;
    find("s")->GetPreferredSize(&w, &h);
    // The sizes come from the style, 120 by 40, and not from the width and height attributes of
    // 10. The style sets the minimum size too.
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 40);
    find("s")->GetMinSize(&w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 40);
    // With the same factory a slider gets a drawer of its own kind, which reads thumb-width from
    // the style.
    EXPECT_TRUE(dynamic_cast<SliderDrawer*>(find("sl")->Drawer()));
    find<Slider>("sl")->GetThumbSize(&w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 12) << "an unset thumb height takes the default";
}

// Under a comma locale the C library's number parsing stops at the point, so "10.5" would read as
// 10 and "100.25" as 100. The exponent form "1e1" has to give 10 as well.
TEST_F(Builder, NumbersReadTheSameUnderACommaLocale)
{
    // Read before commaLocale() is called, so that a LOCPATH from the user's environment can be
    // told from one set for this test.
    const bool hadLocPath = getenv("LOCPATH") != nullptr;
    const char* comma = commaLocale();
    // A locale path of ours must not reach the processes later tests start.
    struct Unset {
        bool keep;
        ~Unset()
        {
            if (!keep)
                unsetenv("LOCPATH");
        }
    } unset{hadLocPath};
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    MemFile doc("num.uixml", "<view id=\"n\" x=\"10.5\" y=\"0\" width=\"100.25\" height=\"1e1\"/>");
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = setlocale(LC_NUMERIC, nullptr);
    setlocale(LC_NUMERIC, comma);
    View* v = load("num.uixml", 1024, 768);
    // Restored before the first assertion, since a failed ASSERT would return and leave the comma
    // locale on for the tests that follow.
    setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->X(), 10.5f);
    EXPECT_FLOAT_EQ(v->Width(), 100.25f);
    EXPECT_FLOAT_EQ(v->Height(), 10);
}

// The lookups answer the same text for any key, so a call made for null or for an empty string
// would show up in the result.
TEST_F(Builder, MissingOrEmptyTextIsNeverLookedUp)
{
    SetTextLookup([](const char*) { return std::u16string(u"[looked up]"); });
    EXPECT_EQ(LookupText(nullptr), u"");
    EXPECT_EQ(LookupText(""), u"");
    EXPECT_EQ(LookupText("key"), u"[looked up]");
    SetWideTextLookup([](const char16_t*) { return std::u16string(u"[looked up]"); });
    EXPECT_EQ(LookupWideText(nullptr), u"");
    EXPECT_EQ(LookupWideText(u""), u"");
    EXPECT_EQ(LookupWideText(u"key"), u"[looked up]");
    // TearDown resets the narrow lookup but not this one. Left in place, it would change the texts
    // of later tests.
    SetWideTextLookup(nullptr);
}

// The brackets show that a text came through the lookup, and the key inside them shows which
// attribute it was called for.
TEST_F(Builder, TextLookupTranslatesLabelsAndTips)
{
    SetTextLookup([](const char* key) { return std::u16string(u"[") + ToWide(key) + u"]"; });
    MemFile doc("lookup.uixml", "<button id=\"b\" label=\"ok\" tip=\"help\" width=\"1\" height=\"1\"/>");
    View* v = load("lookup.uixml", 1024, 768);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(dynamic_cast<Button*>(v)->Label().ToString(), "[ok]");
    EXPECT_EQ(std::u16string(v->TooltipText()), u"[help]");
}

// A colour text and the four channels it must give, each between 0 and 1.
struct ColourRow {
    const char* text;
    float r, g, b, a;
};

void PrintTo(const ColourRow& r, std::ostream* os) { *os << r.text; }

class Colours : public ::testing::TestWithParam<ColourRow> {};

// The tolerance of 0.001 allows for expected values written with three decimals: 0x80 is 128 /
// 255, about 0.50196, and is listed as 0.502.
TEST_P(Colours, PairsOfHexDigitsInOrder)
{
    float r, g, b, a;
    ParseColor(GetParam().text, &r, &g, &b, &a);
    EXPECT_NEAR(r, GetParam().r, 0.001);
    EXPECT_NEAR(g, GetParam().g, 0.001);
    EXPECT_NEAR(b, GetParam().b, 0.001);
    EXPECT_NEAR(a, GetParam().a, 0.001);
}

// Two digits make a channel, so "#fff" gives a full red from "ff", and the single digit left over
// gives no green. Missing colour channels are 0, while missing alpha is 1. Text without the
// leading '#', or with digits that are not hexadecimal, gives opaque black.
INSTANTIATE_TEST_SUITE_P(Texts, Colours,
                         ::testing::Values(ColourRow{"#ff8000", 1, 0.502f, 0, 1}, ColourRow{"#ff800080", 1, 0.502f, 0, 0.502f},
                                           ColourRow{"#fff", 1, 0, 0, 1}, ColourRow{"red", 0, 0, 0, 1},
                                           ColourRow{"#FF000080", 1, 0, 0, 0.502f}, ColourRow{"#", 0, 0, 0, 1},
                                           ColourRow{"#zz0000", 0, 0, 0, 1}));

// The axis, the layout flags, a value before scaling and the result expected with a scale factor
// of 2 and an aspect factor of 3.
struct ScaleRow {
    int axis;
    uint32_t flags;
    float value, expected;
};

void PrintTo(const ScaleRow& r, std::ostream* os) { *os << "axis " << r.axis << " flags " << r.flags; }

class ScaleFlags : public ::testing::TestWithParam<ScaleRow> {};

// The scaled value is fed back with the same axis, flags and factors and must return to where it
// began, so each row also tests the inverse.
TEST_P(ScaleFlags, AspectBeatsScaleAndNormUndoesIt)
{
    const ScaleRow& r = GetParam();
    const float scaled = ScaleByFlags(r.axis, r.value, r.flags, 2, 3);
    EXPECT_FLOAT_EQ(scaled, r.expected);
    EXPECT_FLOAT_EQ(NormByFlags(r.axis, scaled, r.flags, 2, 3), r.value);
}

// Axes 1 and 3 follow the horizontal flags, 2 and 4 the vertical ones. With both flags of a
// direction set, the aspect factor is used: 10 * 3 = 30 and not 20. Axis 7 leaves the value as it
// is even with all seven low flag bits set.
INSTANTIATE_TEST_SUITE_P(Axes, ScaleFlags,
                         ::testing::Values(ScaleRow{1, LAYOUT_HSCALE, 10, 20}, ScaleRow{1, LAYOUT_HSCALE | LAYOUT_HASPECT, 10, 30},
                                           ScaleRow{3, 0, 10, 10}, ScaleRow{2, LAYOUT_HSCALE, 10, 10},
                                           ScaleRow{4, LAYOUT_VSCALE, 10, 20}, ScaleRow{2, LAYOUT_VASPECT | LAYOUT_VSCALE, 10, 30},
                                           ScaleRow{7, 127, 10, 10}));

// The factors are passed as horizontal scale, vertical scale, horizontal aspect, vertical aspect.
// Axis 3, the x position, gives 10 * 2 + 100 = 120, while the width on axis 1 stays at 20 without
// the offset. The way back has to subtract before it divides: (120 - 100) / 2 = 10.
TEST(ViewLayout, ScaleValueAddsTheOffsetToXOnly)
{
    View v;
    v.SetLayoutFlags(LAYOUT_HSCALE | LAYOUT_VSCALE);
    v.SetLayoutFactors(2, 3, 5, 7);
    v.SetHorizontalOffset(100);
    EXPECT_FLOAT_EQ(v.ScaleValue(3, 10), 120);
    EXPECT_FLOAT_EQ(v.ScaleValue(1, 10), 20);
    EXPECT_FLOAT_EQ(v.ScaleValue(4, 10), 30);
    EXPECT_FLOAT_EQ(v.NormValue(3, 120), 10);
    float hs, vs, ha, va;
    v.GetLayoutFactors(&hs, &vs, &ha, &va);
    EXPECT_EQ(hs, 2);
    EXPECT_EQ(va, 7);
}

// At 5760x1080 the usable width is 5760 / 3 = 1920. A 1920x1080 screen is used in full, so both
// cases must answer the same number.
TEST(ScreenSize, TripleWideScreensUseAThird)
{
    float w, h, u;
    SetScreenSize(5760, 1080, 3);
    GetScreenSize(&w, &h, &u);
    EXPECT_EQ(u, 1920);
    SetScreenSize(1920, 1080, 3);
    GetScreenSize(&w, &h, &u);
    EXPECT_EQ(u, 1920);
    // There is no fixture here to put the size back, so the test does it.
    SetScreenSize(1024, 768, 3);
}

} // namespace
