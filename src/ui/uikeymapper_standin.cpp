/*
 * Hides the key mapper view if there is one, and may close it; otherwise the cursor stays
 * untouched.
 */
#include "ui/uikeymapper.h"

#include "core/fs.h"
#include "trel/view.h"
#include "ui/ui.h"

// stand-in: the game's key-map views
void uiKeymapperHide(bool force)
{
    Trel::View* view = uiFindView("ingamekeymapper");
    if (!view)
        return;
    view->Hide();
    uiSetCursor(0);
    if (force || fsGetMode() == 0)
        view->Close();
}
