#pragma once
// Services of client modules that are being built beside the session (device layer, frame loop,
// preferences, marker file). Each has a weak default in rnmain_ext.cpp with the least behaviour;
// the module's own definition replaces it once it lands (then its declaration here goes too).
#include <cstdint>
#include <string>

// Program-interface layer.
void piSetRenderState(int state, uint32_t value);
void piSetAmbient(uint32_t colour);
void piSetViewMatrix(const float* m);

// Frame loop start-up and shutdown (inside the session's).
int gmlpMainInit();
int gmlpMainKill();

// Preferences.
void prefApplyGameSettings();
bool prefSetBool(const char* key, bool value);

// Marker file.
bool appMarkerFileCreate();
bool appMarkerFileUpdate();
void appMarkerNoteLogin(uint32_t oneTimePassword);
bool appIncompleteShutdownPrompt(int endpoint);
std::string SQL_DateTimeStamp(int kind, bool updateRecord);
enum : int { RNMAIN_FMT_LOCAL_US = 2 };

// The marker record fields the session writes.
void rnmainMarkerSetLoginMode(uint32_t mode);
uint32_t rnmainMarkerGetLoginMode();
void rnmainMarkerSetVersion(const char* version);
void rnmainMarkerSetActivity(const std::string& activity);
