#pragma once
// The markup builder: an interface page (XML) becomes a view tree, laid out from a design for
// a reference screen (1024 x 768 unless "viewportwidth"/"viewportheight" say otherwise) to
// the real one; plus the host hooks through which the program plugs into the toolkit.
//
// Numbers are read in the "C" locale whatever the process locale. Main thread only; the
// builder state and the hooks are process-wide.
#include "trel/drawer.h"
#include "trel/filecallbacks.h"

#include <string>

namespace Trel {

// A factory makes the view of an element (null: none); `parent` may be null.
using ElementFactory = View* (*)(_xmlNode* element, View* parent);
void RegisterElement(const char* name, ElementFactory factory);
View* CreateElement(const char* name, _xmlNode* element, View* parent);
// For factories outside the toolkit: the attributes every element reads (drawer, frame and
// layout, id, style, events), and those of the text field.
void ApplyElementAttributes(View* view, _xmlNode* element, View* parent);
class TextControl;
void ApplyTextControlAttributes(TextControl* control, _xmlNode* element);

class ViewBuilder {
public:
    // The top view of the file, added to `parent` when given; null when the file can't be read
    // or parsed, or when it is already being loaded (an include cycle). `files` null: the
    // installed table. Only "loc://" DTDs load.
    static View* LoadFile(const char* path, const FileCallbacks* files, View* parent);
    // Builds the element, its following siblings and their children; the view of the last
    // sibling handled.
    static View* Build(_xmlNode* element, View* parent);
    // False only for exactly "false", "no" and "0".
    static bool ParseBool(const char* text);
};

// Records W and H; the usable width is W / 3 when W / H >= threshold, else W.
void SetScreenSize(float width, float height, float threshold);
void GetScreenSize(float* width, float* height, float* usable);

// Host hooks.
void SetImageLookup(ImageLookup lookup);
ImageLookup GetImageLookup();
// The default reference passed through the image lookup (unchanged without one).
ImageRef LookupImage(const char* name, int mode);
using TextureCreation = ImageRef* (*)(ImageRef* out, int width, int height, int kind);
void SetTextureCreation(TextureCreation hook);
using TextureRelease = void (*)(int texture);
void SetTextureRelease(TextureRelease hook);
ImageRef CreateTexture(int width, int height, int kind);
void ReleaseTexture(int texture);
// Not owned; null: built views get no drawer and "style" is ignored.
void SetDrawerFactory(ViewDrawerFactory* factory);
ViewDrawerFactory* GetDrawerFactory();
// Called with a text to put it on the clipboard, with null to read it.
using ClipboardCallback = std::u16string (*)(const char16_t* text);
void SetClipboardCallback(ClipboardCallback callback);
std::u16string Clipboard(const char16_t* text);
// A clipboard callback over the system clipboard, for the host to install.
std::u16string SystemClipboard(const char16_t* text);
using TextLookup = std::u16string (*)(const char* text);
void SetTextLookup(TextLookup lookup);
std::u16string LookupText(const char* text);
using WideTextLookup = std::u16string (*)(const char16_t* text);
void SetWideTextLookup(WideTextLookup lookup);
std::u16string LookupWideText(const char16_t* text);

// Splits "a: b; c:d" into pairs with all white space removed and hands each to the view's
// style drawer.
void ApplyStyle(View* view, const char* declarations);
// The C-locale number prefix of the text (0 when none).
double ParseNumber(const char* text);

} // namespace Trel
