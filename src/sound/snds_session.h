#pragma once
// Sound start-up and shutdown. Main thread only.

// Starts the device with sound on ("Running XAUDIO"); true at once with sound off. False when the
// device can't start: the caller then switches sound off for the run.
bool sndsInit();
// Frees the queued records, stops every playing one, releases the device ("AudioKill") and logs
// "[sndsKill]". Nothing while sound is off. Live records stay with their owners.
void sndsKill();
