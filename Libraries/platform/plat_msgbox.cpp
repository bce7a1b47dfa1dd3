/*
 * Shows a modal box through SDL, or answers without one when the environment supplies the answer.
 * platMessageBox decodes the flag word into a button set and an icon, and gives the buttons
 * PLAT_ID* numbers, so SDL's result needs no translation. When SDL can't show the box, the text
 * goes to standard error and the first button is the answer.
 */
#include "platform/plat_msgbox.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int scriptedAnswer(const char* s)
{
    static const struct {
        const char* name;
        int id;
    } names[] = {{"ok", PLAT_IDOK},       {"cancel", PLAT_IDCANCEL}, {"abort", PLAT_IDABORT},
                 {"retry", PLAT_IDRETRY}, {"ignore", PLAT_IDIGNORE}, {"yes", PLAT_IDYES},
                 {"no", PLAT_IDNO}};
    // Compares without case, so "Yes" and "YES" both give PLAT_IDYES.
    for (const auto& n : names)
        if (strcasecmp(s, n.name) == 0)
            return n.id;
    fprintf(stderr, "VY7_MSGBOX_ANSWER=\"%s\" is not usable: expected ok, cancel, abort, retry, ignore, yes or no; "
                    "the box answers ok\n", s);
    return PLAT_IDOK;
}
} // namespace

int platMessageBox(const char* caption, const char* text, unsigned flags)
{
    // Null becomes empty text, since both the %s output and SDL get these pointers.
    caption = caption ? caption : "";
    text = text ? text : "";
    if (const char* answer = getenv("VY7_MSGBOX_ANSWER")) {
        fprintf(stderr, "[message box] %s: %s\n", caption, text);
        fflush(stderr);
        return scriptedAnswer(answer);
    }

    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    // The low four bits pick the buttons and the next four the icon: 0x34 is Yes and No (0x4) with
    // a warning (0x30).
    switch (flags & 0xF) {
    case PLAT_MB_OKCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDOK, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDCANCEL, "Cancel"};
        break;
    case PLAT_MB_YESNO:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDYES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDNO, "No"};
        break;
    case PLAT_MB_YESNOCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDYES, "Yes"};
        buttons[count++] = {0, PLAT_IDNO, "No"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDCANCEL, "Cancel"};
        break;
    default:
        // PLAT_MB_OK and unlisted sets land here; the single button answers both Return and
        // Escape.
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            PLAT_IDOK, "OK"};
        break;
    }
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    if ((flags & 0xF0) == PLAT_MB_ICONERROR)
        kind = SDL_MESSAGEBOX_ERROR;
    else if ((flags & 0xF0) == PLAT_MB_ICONWARNING)
        kind = SDL_MESSAGEBOX_WARNING;

    SDL_MessageBoxData data{kind, nullptr, caption, text, count, buttons, nullptr};
    // SDL reports -1 when the box closes without a chosen button, which then takes the same path
    // as a failure.
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0) {
        // No display to show it on: the text still reaches the user's terminal.
        fprintf(stderr, "[message box] %s: %s\n", caption, text);
        fflush(stderr);
        return buttons[0].buttonid;
    }
    return chosen;
}
