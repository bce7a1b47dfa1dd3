#pragma once
// Object pool. Main thread only.

// Runs the deferred model releases; once per frame.
void obpoolRunReleases();
