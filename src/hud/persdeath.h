#pragma once
// The player view's death states. Main thread only.

// The player was killed and the death camera shows.
bool persIsKilledKind1();
