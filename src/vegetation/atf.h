#pragma once
// Trees. Main thread only.

// Per-frame lookup of the tree shaders.
void atfInitShaders();

// Loads the tree types; false stops the session start-up.
bool atfLoadForest();
void atfKillForest();
// Tells the vegetation whether the client is online.
void vegSetZoduve(int online);
