#pragma once
// Tree and vegetation services of the session start-up. Main thread only.

// Loads the tree types; false stops the session start-up.
bool sptLoadForest();
void sptKillForest();
// Tells the vegetation whether the client is online.
void vegSetZoduve(int online);
