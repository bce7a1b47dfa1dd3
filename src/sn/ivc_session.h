#pragma once
// Voice chat services of the session start-up. Main thread only.

// Applies the voice device and channel settings to the voice API.
void AudioSetIVCDevices();

// With VY7_VOICE_SERVER ("host:port") set, a game without a lobby still makes the voice client
// and connects that one voice server; with VY7_VOICE_NULL_AUDIO alone it makes the voice client on
// the null devices; nothing otherwise.
void IVCSessionStartStandalone();
// Once a frame: the voice client's Qt events.
void IVCSessionFrame();
// Ends the standalone voice server (its thread stops at once) and releases the voice client.
void IVCSessionStop();
