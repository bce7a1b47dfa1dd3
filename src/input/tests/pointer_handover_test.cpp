// The pointer's hand-over between the interface and the game: frames as the game loop runs them
// (poll, the interface's step that may hand the pointer over, mouse events kept from the key maps
// while the interface owns the pointer, key maps), with the mouse's left button bound to fire.
#include "input_fixture.h"

#include "app/gmlp_local.h"
#include "input/imap.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<int> g_fire;

enum Hand { KEEP, TO_GAME, TO_INTERFACE, TO_GAME_AFTER };

class PointerHandOver : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        start();
        imapInit();
        map = keymapCreate();
        keymapEntry e{};
        e.functionCode = IMAP_HOLD_FP_FIRE;
        e.keymapType = KEYMAP_KEYPRESS;
        e.numKeys = 1;
        e.keys[0] = IAC_MOUSEBUTTON1;
        ASSERT_EQ(keymapInsert(map, e), 0);
        imapSetFunctionHandler(IMAP_HOLD_FP_FIRE, [](int value, int, const int*) { g_fire.push_back(value); });
        ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
        imapEnableInput(1);
        imapEnableInputGroup2(1);
        g_fire.clear();
    }
    void TearDown() override
    {
        keymapFree(map);
        imapKill();
        InputFixture::TearDown();
    }
    // One frame with the left button down or up; the fire function's values it gave.
    std::vector<int> frame(bool down, Hand hand = KEEP)
    {
        g_fire.clear();
        fake.mouse()->mouse.buttons[0] = down ? 0x80 : 0;
        IACEvent* queue = nullptr;
        int count = 0;
        dimainPoll(&queue, &count);
        if (hand == TO_GAME) {
            imapPointerToGame();
            interfaceOwns = false;
        } else if (hand == TO_INTERFACE) {
            imapPointerToInterface();
            interfaceOwns = true;
        }
        if (interfaceOwns)
            count = gmlpRemoveMouseEvents(queue, count);
        imapProcessIAC(queue, count);
        if (hand == TO_GAME_AFTER) {
            imapPointerToGame();
            interfaceOwns = false;
        }
        return g_fire;
    }

    keymap* map = nullptr;
    bool interfaceOwns = true;
};

TEST_F(PointerHandOver, AClickTheInterfaceTookNeverFires)
{
    const struct {
        const char* what;
        Hand hand; // the hand-over in the frame of the press
        int heldFrames; // frames the button stays down after the press
    } rows[] = {
        {"the button acts on the press", TO_GAME, 3},
        {"the button acts on the press, a quick click", TO_GAME, 0},
        {"the hand-over after the frame's key maps", TO_GAME_AFTER, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        imapPointerToInterface();
        interfaceOwns = true;
        EXPECT_THAT(frame(false), IsEmpty());
        EXPECT_THAT(frame(true, r.hand), IsEmpty());
        for (int i = 0; i < r.heldFrames; ++i)
            EXPECT_THAT(frame(true), IsEmpty());
        EXPECT_THAT(frame(false), IsEmpty());
        // A fresh press in the game fires, and its release ends the fire.
        EXPECT_THAT(frame(true), ElementsAre(1));
        EXPECT_THAT(frame(true), IsEmpty());
        EXPECT_THAT(frame(false), ElementsAre(0));
    }
}

TEST_F(PointerHandOver, APressHeldOnThePageAndReleasedInTheGameFiresNothing)
{
    EXPECT_THAT(frame(true), IsEmpty());
    EXPECT_THAT(frame(true), IsEmpty());
    EXPECT_THAT(frame(true, TO_GAME), IsEmpty());
    EXPECT_THAT(frame(true), IsEmpty());
    EXPECT_THAT(frame(false), IsEmpty());
    EXPECT_THAT(frame(true), ElementsAre(1));
}

TEST_F(PointerHandOver, APressAfterTheHandOverFiresInItsFirstFrame)
{
    // Nothing held at the hand-over: the game's first press is its own.
    EXPECT_THAT(frame(false, TO_GAME_AFTER), IsEmpty());
    EXPECT_THAT(frame(true), ElementsAre(1));
    EXPECT_THAT(frame(false), ElementsAre(0));
}

TEST_F(PointerHandOver, FireHeldInTheGameEndsWhenTheInterfaceTakesThePointer)
{
    imapPointerToGame();
    interfaceOwns = false;
    EXPECT_THAT(frame(true), ElementsAre(1));
    EXPECT_THAT(frame(true, TO_INTERFACE), ElementsAre(0));
    EXPECT_THAT(frame(false), IsEmpty());
    // Back in the game the next press fires again.
    EXPECT_THAT(frame(false, TO_GAME), IsEmpty());
    EXPECT_THAT(frame(true), ElementsAre(1));
}

TEST_F(PointerHandOver, KeysHeldInTheGameStayHeldWhenTheInterfaceTakesThePointer)
{
    static std::vector<int> forward;
    forward.clear();
    keymapEntry e{};
    e.functionCode = IMAP_HOLD_FP_FORWARD;
    e.keymapType = KEYMAP_KEYPRESS;
    e.numKeys = 1;
    e.keys[0] = IAC_W;
    ASSERT_EQ(keymapInsert(map, e), 0);
    imapSetFunctionHandler(IMAP_HOLD_FP_FORWARD, [](int value, int, const int*) { forward.push_back(value); });
    ASSERT_EQ(imapSetSourceSlot(map, 0), 0);
    EXPECT_THAT(frame(false, TO_GAME), IsEmpty());
    IACEvent w{IAC_W, 1, 1};
    imapProcessIAC(&w, 1);
    EXPECT_THAT(frame(true), ElementsAre(1));
    EXPECT_THAT(frame(true, TO_INTERFACE), ElementsAre(0));
    EXPECT_THAT(forward, ElementsAre(1));
}

TEST_F(PointerHandOver, AButtonChangeHeldOverToTheNextFrameStaysInTheGame)
{
    EXPECT_THAT(frame(false, TO_GAME), IsEmpty());
    // The button's second change ends the frame's events; the rest wait for the next frame.
    std::vector<IACEvent> queue = {{IAC_MOUSEBUTTON1, 1, 1}, {IAC_MOUSEBUTTON1, 1, 0}, {IAC_MOUSEBUTTON1, 1, 1}};
    g_fire.clear();
    imapProcessIAC(queue.data(), int(queue.size()));
    EXPECT_THAT(g_fire, ElementsAre(1));
    EXPECT_THAT(frame(false, TO_INTERFACE), ElementsAre(0));
    EXPECT_THAT(frame(false), IsEmpty());
}

} // namespace
