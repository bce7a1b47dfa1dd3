#pragma once
// Control-set files (".cfml"): one key map as XML, functions named by their English display
// texts and controls by their English key, mouse and joystick texts, so a file written in any
// interface language reads back unchanged. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/imap.h"

enum : int { IMAP_CONTROLSET_MAX_BINDINGS = 64, IMAP_CONTROLSET_TEXT = 127 };

// Clears map, then parses the file behind a file-layer handle into it. A parse error stops the
// parse; bindings of controls already closed stay. Always 0.
int imapReadControlSet(keymap* map, int64_t handle);
// The same, keeping only bindings whose function is in functions (all when it is empty).
int imapReadControlSetFiltered(keymap* map, const std::vector<int32_t>& functions, int64_t handle);
// The same over bytes in memory.
int imapReadControlSetMemory(keymap* map, const std::vector<int32_t>& functions, const void* data, size_t size);

// Writes map as a control set through a file-layer handle; 0, or IMAP_ERR_MEMORY.
int imapWriteControlSet(const keymap* map, int64_t handle);
// The document as text (empty when the writer can't be made).
std::vector<char> imapControlSetText(const keymap* map);

// The English display text of a function as files name it, and back (0 for no function).
const char* imapFunctionEnglishText(int32_t code);
int32_t imapFunctionByEnglishText(const char* text);
