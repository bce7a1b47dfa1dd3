#pragma once
// Voice chat services of the session start-up. Main thread only.

// Applies the voice device and channel settings to the voice API.
void AudioSetIVCDevices();
