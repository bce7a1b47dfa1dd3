#pragma once
// The in-game key mapper view. Main thread only.

// The map's name for uiHideIngameKeymapper (ui/uikeymap.h): hides "ingamekeymapper" and the cursor, and closes it when forced or when files come from
// plain folders.
void uiKeymapperHide(bool force);
