// Xlib ends the process when the connection to the X server breaks; the handler runs first.
// Kept apart from the rest of the layer so Xlib's macros meet no other header.
#include "platform/plat_display_lost.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {
std::atomic<void (*)()> g_handler{nullptr};

int displayLost(Display*)
{
    fprintf(stderr, "The connection to the display was lost.\n");
    // Once only: saving must not run again should it touch the display itself.
    if (void (*handler)() = g_handler.exchange(nullptr))
        handler();
    fflush(nullptr);
    _exit(1); // exit handlers would reach for the dead display
}
} // namespace

void platSetDisplayLostHandler(void (*handler)())
{
    g_handler = handler;
    XSetIOErrorHandler(handler ? displayLost : nullptr);
}
