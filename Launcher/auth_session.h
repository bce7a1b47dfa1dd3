#pragma once
// The authentication session: the network thread that keeps the connection to the
// authentication server and dispatches its messages.

// Registers the authentication messages with the transport; false when one fails.
bool RegisterAuthMessages();
// The network thread: waits for the start gate, then works until the run lock says stop.
void AuthNetworkThread();
// Closes the connection if it is up.
void CloseAuthEndpoint();
