#pragma once
// Sound output driver. The voice engine opens SDL2's audio itself; these choose which driver
// its next start gets and check that the driver can start. Main thread only.

// Chooses the driver for engines started from now on: "disk" writes the raw mixed samples
// (32-bit float, interleaved) into diskFile, "dummy" discards them; null keeps the system's
// choice. diskFile may be null for drivers other than "disk".
void platAudioSelectDriver(const char* driver, const char* diskFile);
// True when the chosen audio driver starts; the probe leaves audio as it found it.
bool platAudioProbe();

#include <string>

// The identifier text of a sound output device named `name` (UTF-8): a digest of the name in
// the braced, upper-case GUID form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". The same name
// gives the same text in every program, so a choice stored by one selects the device in another.
std::string platAudioDeviceIdText(const std::string& name);
