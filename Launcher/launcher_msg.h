#pragma once
// The launcher's numbered messages (0 to 87) in the player's language, and the small printf of
// wide texts they are formatted with. Any thread may call; each call returns its own text.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One formatting argument: a wide text (for "%s"), a narrow UTF-8 text ("%hs"), an integer
// ("%d", "%u") or a double ("%f"). A text of the other width is converted, not misread. A text
// argument views the caller's text, which must outlive the formatting: build the arguments in
// the call, as `GetLocalizedMessage(25, {host, attempt})`.
struct LauncherArg {
    enum Kind { Wide, Narrow, Signed, Unsigned, Real } kind;
    std::u16string_view wide;
    std::string_view narrow;
    int64_t i = 0;
    double d = 0;

    LauncherArg(const char16_t* s) : kind(Wide), wide(s ? s : u"") {}
    LauncherArg(const std::u16string& s) : kind(Wide), wide(s) {}
    LauncherArg(const char* s) : kind(Narrow), narrow(s ? s : "") {}
    LauncherArg(const std::string& s) : kind(Narrow), narrow(s) {}
    LauncherArg(int v) : kind(Signed), i(v) {}
    LauncherArg(long v) : kind(Signed), i(v) {}
    LauncherArg(unsigned v) : kind(Unsigned), i(v) {}
    LauncherArg(unsigned long v) : kind(Unsigned), i(int64_t(v)) {}
    LauncherArg(double v) : kind(Real), d(v) {}
};

constexpr int LAUNCHER_MESSAGE_COUNT = 88;
constexpr int LAUNCHER_LANGUAGE_COUNT = 7; // 0 English ... 6 Russian (no block of its own)
constexpr size_t LAUNCHER_MESSAGE_MAX = 4096;

// UTF-8 text as UTF-16; text that isn't UTF-8 is taken one byte per character.
std::u16string launcherWiden(std::string_view utf8);

// The language the messages are looked up in; set once at start-up.
void launcherSetLanguage(int language);
int launcherLanguage();

// Message n of the language's block, else of the English block, formatted with the arguments
// (at most 4096 characters); "?" when neither block has it.
std::u16string GetLocalizedMessage(int n, std::initializer_list<LauncherArg> args = {});
// The same as UTF-8, for message boxes and the log.
std::string launcherMessageUtf8(int n, std::initializer_list<LauncherArg> args = {});

// Formats like the wide printf family: "%s" a wide text, "%hs" a narrow one, "%ls" wide, "%d",
// "%i", "%u", "%x", "%X", "%c", "%f", "%e", "%g" with flags, width and precision, "%%". An
// argument missing or of another kind formats as empty text or zero; nothing is read beyond the
// arguments given. The result is cut at `most` characters.
std::u16string launcherFormat(std::u16string_view format, const LauncherArg* args, size_t count,
                              size_t most = LAUNCHER_MESSAGE_MAX);
