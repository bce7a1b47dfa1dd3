#pragma once
// Losing the display.

// Called on the thread that found the connection to the display gone (the X server ended); the
// process then ends with status 1, as nothing can be drawn or pumped any more. The handler
// saves what must survive and returns. Null removes it. Set after platVideoInit.
void platSetDisplayLostHandler(void (*handler)());
