/*
 * These weak fallbacks report the transport as uninitialised and return 0 without waiting.
 */
#include "app/gmlp_net.h"

__attribute__((weak)) bool nurlIsInitialized() { return false; }
__attribute__((weak)) int nurlPoll(int) { return 0; }
__attribute__((weak)) int64_t nurlUpdateClock64() { return 0; }
