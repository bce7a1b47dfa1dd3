#pragma once
// Key maps: input events to mapped game functions.
#include "input/dimain.h"

using ImapHandler = void (*)(float value, int code, int inputKind);

// Bound to "app.aimScalar": the aim sensitivity of the key maps.
extern float imapAimScalar;

void imapEnableInput(int on);
void imapEnableInputGroup2(int on);
float imapGetMouseSensitivity();
void imapSetMouseSensitivity(float scale);
void imapSetAimSensitivity(float scale);
void imapInitHandlers();
void imapKillKeymaps();
void imapLoadKeymaps(int vehicleGroup);
void imapProcessIAC(const IACEvent* queue, int count);
void imapSetFunctionHandler(int mappedFunction, ImapHandler handler);
int imapSetTimeOfDay();
