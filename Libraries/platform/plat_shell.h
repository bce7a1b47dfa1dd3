#pragma once
// Shell services: the user's documents folder, folder operations and handing a web address
// or document to the desktop's opener.
#include <string>

// XDG_DOCUMENTS_DIR, else $HOME/Documents; created when missing. Empty when there is none.
std::string platShellDocumentsFolder();

enum : int {
    PLAT_FO_MOVE = 1,
    PLAT_FO_COPY = 2,
    PLAT_FO_DELETE = 3,
    PLAT_FO_RENAME = 4,
};
// One silent file operation. A `from` ending in "/*.*" means the folder's contents; copies
// and moves go into the folder `to` (created when missing) and replace what is there;
// delete removes `from` with everything in it; rename gives `from` the path `to`. False when
// any part failed.
bool platShellFileOperation(int op, const std::string& from, const std::string& to);

// Starts the opener (the program named by VY7_URL_OPENER, else "xdg-open") with `target` as
// its one argument, directly and without a shell, and doesn't wait for it. True when it
// started.
bool platShellOpen(const std::string& target);
