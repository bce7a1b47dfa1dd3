#pragma once
// Game launch: which game clients are installed and how one is started.

// Forgets the client variants found before and looks for the installed ones.
void DetectClientVariants();
