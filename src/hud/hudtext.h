#pragma once
// The base of the HUD's text panels: lines of formatted text written downwards from the top-left
// corner with a moving pen, a table of localised labels reloaded when the language changes, and
// a fit after each frame's text that keeps the edge nearest the parent's edge in place.
// Main thread only, inside the interface pass.
#include "trel/view.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct PersIconSet;

// Tests: the icon set the panels draw their icons from (null: the world markers' set).
void hudSetRankIconsForTest(const PersIconSet* set);

// Wide text for the wide printf family and back: the toolkit speaks UTF-16, the C library's wide
// formats wchar_t (UTF-32 here).
std::wstring hudToWchar(const char16_t* text);
std::u16string hudToU16(const wchar_t* text);

class persHUDTextView : public Trel::View {
public:
    persHUDTextView();
    ~persHUDTextView() override;

    // Reloads the labels when the language preference changed, then draws as a plain view.
    void Draw() override;
    // Ends the frame's text: resizes and re-anchors the view around it.
    virtual void FitToText(float minWidth);
    // Every label of the table again, in the current language.
    virtual void ReloadLabels();

    // The label stored under the key; an unknown key is inserted with an empty text (filled at
    // the next reload).
    const wchar_t* Label(const char* key);

    // Starts the frame's text at the top-left corner inside the borders.
    void BeginText();
    // Formatted text at the pen (at most 254 characters per call); a text ending in a line feed
    // ends the line.
    void Print(const wchar_t* format, ...);
    void PrintNarrow(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same as Print(L"%ls\n", text) and PrintNarrow("%s\n", text), without the format and
    // the conversions: a text as it is, cut the same way, ending its line.
    void PrintLine(const char16_t* text);
    void PrintNarrowLine(const char* text);

    // Icon n - 1 of the "gamerank" set as a square of one line height at the pen (none for a
    // negative n or without the set); the pen moves on by 1.25 line heights either way.
    void DrawRankIcon(int icon);

    // Read by tests and by the panels.
    float PenX() const { return penX_; }
    float PenY() const { return penY_; }
    float LineHeight() const { return lineHeight_; }
    int LabelLanguage() const { return labelLanguage_; }
    // Counts the reloads: a label's text pointer holds until the next one.
    uint32_t LabelGeneration() const { return labelGeneration_; }

protected:
    // Moves the drawing origin and the pen together (icons and strips drawn between texts).
    void MovePen(float dx, float dy);
    // Lowers the pen without drawing, keeping the lowest line in the fit.
    void LowerPen(float dy);
    // Draws one formatted line piece (already cut), advancing the pen.
    void put(const char16_t* text, const char* narrow, bool lineEnds);
    float borderLeft() const;
    float borderRight() const;
    float borderTop() const;
    float borderBottom() const;

    float penY_ = 0, penX_ = 0, lineHeight_ = 0, widestX_ = 0, lowestY_ = 0;
    int labelLanguage_ = -1;
    uint32_t labelGeneration_ = 0;
    std::map<std::string, std::wstring, std::less<>> labels_;

private:
    // A frame's n-th Print as last formatted: a panel's text rarely changes between frames, so
    // the same format with the same argument values (texts by their contents) draws the kept text.
    struct PrintMemo {
        std::wstring format;
        std::string kinds;           // one letter a conversion; empty: never kept
        std::vector<uint64_t> values; // numbers by their bits
        std::wstring texts;          // the "%ls" arguments, each ended by a 0
        std::u16string text;         // the formatted text, cut, without its line feed
        bool ends = false;           // the text ended in a line feed
        bool kept = false;           // the format's arguments can be compared
        bool keep = false;           // text holds the format of values and texts
    };
    std::vector<PrintMemo> memos_;
    size_t nextMemo_ = 0;
};

// Element factories of "readout", "gameinfo" and "voicecomms"; null when the panel can't be made.
Trel::View* hudMakeReadout(_xmlNode* element, Trel::View* parent);
Trel::View* hudMakeGameInfo(_xmlNode* element, Trel::View* parent);
Trel::View* hudMakeVoiceComms(_xmlNode* element, Trel::View* parent);
// Registers the three factories with the markup builder.
void hudRegisterTextElements();
