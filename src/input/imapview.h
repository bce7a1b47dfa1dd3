#pragma once
// The key maps as the key-mapper and calibration views ask for them: a binding by its slot and
// kind, a capture stored back, the control texts and the axis calibration. Each forwards to the
// key-map editing or naming operation that does the work.
#include <cstddef>
#include <cstdint>

#include "input/imap.h"

// Non-zero when the mapped function is an axis.
int imapFunctionIsAxis(int32_t function);
// The function's flag bits (0x10, 0x40, 0x80 and the 0xF0 group the views read).
int32_t imapFunctionFlags(int32_t function);
// The binding slot (id) and kind (type) that key index 0, 1 or 2 of the function binds.
int32_t imapBindingSlot(int32_t function, int keyIndex);
int32_t imapBindingKind(int32_t function, int keyIndex);
// The binding in force; layer 2 vehicle, 1 group user, 0 group default. 0 when found.
int imapGetBinding(int group, int vehicle, int32_t function, int32_t slot, int32_t kind, keymapEntry* out,
                   int* layer);
// Stores a captured binding in the user map.
int imapSetBinding(int group, int vehicle, int32_t function, int32_t slot, const keymapEntry& capture);
// The control's display text, cut at size.
void imapControlText(uint32_t code, char* buffer, size_t size);
// The input code of a control name; 0 when none.
uint32_t imapCodeFromName(const char* text);
// Stores an axis's calibration (fractions 0 to 1).
void imapSetCalibration(uint32_t code, float minimum, float maximum, float centre, float curve);
