#pragma once
// Input device layer: the input system, the keyboard, the mouse and up to four joysticks, their
// acquisition, buffered and immediate reads, and recovery from lost and unplugged devices.
//
// Results: 1 success, 0 failure unless stated. Every failure and recovery step is a line of the
// game debug log (category 1, level 2). Main thread only.
#include <cstdint>

#include "platform/plat_input.h"

enum : int { DIP_MAX_JOYSTICKS = 4, DIP_MAX_DEVICES = 32 };

// Opens the input system, reads the joystick configurations and logs the device list.
int dipInit();
// The same reading for an open system; 0 without one.
int dipInitJoysticks();
int dipSetupKeyboard();
int dipSetupMouse();
// Sets up every configured joystick id in the slot of that id; the result is 1.
int dipSetupJoysticks();
// Creates and configures the joystick of an instance GUID into slot index (0 to 3).
bool SetupJoystick(int index, const PlatGuid& instanceGuid);

int dipAcquireKeyboard();
int dipAcquireMouse();
// index -1: every filled slot.
int dipAcquireJoysticks(int index);
int dipAcquireAll();
void dipUnacquireKeyboard();
void dipUnacquireAll();

// Buffered keyboard records; *count in: room, out: records read.
int dipGetKeyboardData(PlatDiObjectData* buffer, uint32_t* count);
// The 256 key bytes (bit 7 down) of the moment; 0 while input is inactive.
int dipGetKeyboardState(uint32_t size, uint8_t* buffer);
int dipGetMouseState(PlatDiMouseState* state);
// The buffered records of every joystick slot in order, each data word carrying the slot in its
// high 16 bits. On a failing slot the result is 0 and *count holds the records of the slots
// read before it, which the caller still delivers.
int dipPollJoystick(PlatDiObjectData* buffer, uint32_t* count);

bool dipHasKeyboard();
bool dipHasMouse();
int dipJoystickCount();
bool dipIsInitialized();
// True when slot index holds a device.
bool dipHasJoystick(int index);

void dipReleaseJoystick(int index);
void dipReleaseJoysticks();
void dipKill();

// 0 for a non-negative result; otherwise logs "<description> (<hex>)" and returns the result.
int32_t dipErrorText(int32_t result);
// Logs the device type and subtype in words, then every configured joystick found.
void dipDeviceTypeText(uint32_t devType);
