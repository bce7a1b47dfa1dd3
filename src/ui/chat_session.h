#pragma once
// Chat services of the session start-up, with the least behaviour until chat exists.

// Shows the chat views (the last step of the session start-up).
void chatShow();
// Loads the language filter for the current language (online mode start).
void chatLoadBadWords();
// A line in the chat window: a localised UTF-8 text, or a wide formatted line.
void chatPrintLoc(const char* text);
void chatWPrintf(const wchar_t* format, ...);
