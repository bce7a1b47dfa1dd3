/*
 * Passes each request of the key-mapper and calibration views to a single function-table, key-map
 * or naming call and hands its result back; the only step added here is the comparison in the axis
 * test, and no state is kept between calls.
 */
#include "input/imapview.h"

#include "input/imapfn.h"
#include "input/imapname.h"
#include "input/keymapedit.h"

int imapFunctionIsAxis(int32_t function) { return imapFunctionValueKind(function) == IMAP_VALUE_AXIS; }

// Gives 0 for a function code without a row, so a view testing single bits then finds none set.
int32_t imapFunctionFlags(int32_t function) { return imapFunctionControlBits(function); }

int32_t imapBindingSlot(int32_t function, int keyIndex) { return imapBindingIndex(function, keyIndex); }

int32_t imapBindingKind(int32_t function, int keyIndex) { return imapBindingType(function, keyIndex); }

int imapGetBinding(int group, int vehicle, int32_t function, int32_t slot, int32_t kind, keymapEntry* out,
                   int* layer)
{
    return imapGetKeymapEntry(group, vehicle, function, slot, kind, out, layer);
}

int imapSetBinding(int group, int vehicle, int32_t function, int32_t slot, const keymapEntry& capture)
{
    return imapSetKeymapEntry(group, vehicle, function, slot, capture);
}

void imapControlText(uint32_t code, char* buffer, size_t size) { imapControlDisplayText(code, buffer, size); }

uint32_t imapCodeFromName(const char* text) { return imapParseControlName(text); }

void imapSetCalibration(uint32_t code, float minimum, float maximum, float centre, float curve)
{
    imapSetControlCalibration(code, minimum, maximum, centre, curve);
}
