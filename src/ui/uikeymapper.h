#pragma once
// The in-game key mapper view. Main thread only.

// Hides "ingamekeymapper" and the cursor, and closes it when forced or when files come from
// plain folders.
void uiKeymapperHide(bool force);
