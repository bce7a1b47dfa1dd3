#pragma once
// Web addresses and local documents handed to the user's browser. Main thread.
#include <string>

// With `local` false, `text` is an http or https address; any other scheme is refused. With
// `local` true, `text` is a path relative to the current folder that must resolve (links
// followed) to a file inside the client's documents folder. The desktop's opener is started
// without a shell; on success the game window is minimised. False when refused or when the
// opener couldn't be started.
bool urlOpenInBrowser(const std::string& text, bool local);
