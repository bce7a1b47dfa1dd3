#pragma once
// Modal message boxes.
//
// When the environment variable VY7_MSGBOX_ANSWER is set ("ok", "cancel", "yes", "no",
// "abort", "retry", "ignore"), no box is shown: the box is written to standard error and
// the setting is the answer. Tests set it, so nothing ever blocks under test.

enum : unsigned {
    PLAT_MB_OK = 0x0,
    PLAT_MB_OKCANCEL = 0x1,
    PLAT_MB_YESNO = 0x4,
    PLAT_MB_YESNOCANCEL = 0x3,
    PLAT_MB_ICONERROR = 0x10,
    PLAT_MB_ICONQUESTION = 0x20,
    PLAT_MB_ICONWARNING = 0x30,
    PLAT_MB_ICONINFORMATION = 0x40,
};

enum : int {
    PLAT_IDOK = 1,
    PLAT_IDCANCEL = 2,
    PLAT_IDABORT = 3,
    PLAT_IDRETRY = 4,
    PLAT_IDIGNORE = 5,
    PLAT_IDYES = 6,
    PLAT_IDNO = 7,
};

// Shows a box with UTF-8 caption and text; returns the PLAT_ID* of the chosen button.
int platMessageBox(const char* caption, const char* text, unsigned flags);
