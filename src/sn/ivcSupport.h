#pragma once
// The game's side of voice chat: the player's voice preferences applied to the voice client, the
// transmit channel type kept as channels come and go, the work behind the voice natives of the
// script object "client", and the voice client of a session without a lobby. Main thread only.
//
// The voice client is the game client's (GetData); without one every function does nothing and
// answers false, the empty string or an empty DeviceInfo.
#include <cstdint>
#include <string>
#include <vector>

#include "ivc/src/client/ivc_api.h"

// The type the player transmits on (empty: none); the HUD's voice keys read and write it.
extern std::string currentChannelType;
// True while the current type is one the player picked with the cycle key.
extern bool channelTypeChosen;
// The types the cycle key and the automatic choice may use; rebuilt by AudioSetIVCDevices.
extern std::vector<std::string> transmitCycleTypes;

// Devices, volumes and heard types from the preferences, then UpdateCurrentChannelType.
void AudioSetIVCDevices();
// Chooses the transmit type again from the channels of the first voice server: the player's
// choice while it has a channel, else the first available in the game's registration order.
void UpdateCurrentChannelType();
// The registered types (in the game's order) that are in transmitCycleTypes and have a channel on
// the first voice server; empty without a voice client.
std::vector<std::string> ivcAvailableChannelTypes();

// The microphone test: the player's own voice played back locally, sent continuously.
void ivcLocalTest(bool on);
// "banned" ("true" or empty), "until" (the ban's end as ctime writes it, local time; empty for
// none), "reason"; any other key the empty string.
std::string ivcGetBannedStatus(const std::string& key);
bool ivcGetConnStatus(const std::string& userName);
bool ivcGetSpeaking(const std::string& userName, const std::string& channelType);
ivc::api::DeviceInfo ivcGetDeviceByUid(const std::string& uid);
// kind 1 output, 2 input.
bool ivcSetDeviceVolume(int kind, uint32_t deviceId, double gain);

// ctime's 24 characters for a ban end in 100-ns units since 1970 (local time); empty for the
// minimum (no end) and for a time the C library can't represent.
std::string ivcBanUntilText(int64_t ticks);

// With VY7_VOICE_SERVER ("host:port") set, a game without a lobby still makes the voice client
// and connects that one voice server; with VY7_VOICE_NULL_AUDIO alone it makes the voice client on
// the null devices; nothing otherwise.
void IVCSessionStartStandalone();
// Once a frame: the voice client's Qt events and the HUD's voice update.
void IVCSessionFrame();
// Ends the standalone voice server (its thread stops at once) and releases the voice client.
void IVCSessionStop();
