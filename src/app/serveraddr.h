#pragma once
// Game-server address set-up from the switches or the ticket file.
void cmdResolveServerAddress();
