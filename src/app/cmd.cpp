/*
 * Holds the storage of the command-line switches, zero or empty at start, with a parse call that
 * returns 1.
 */
#include "app/cmd.h"

int cmdLog;
int cmdLogComm;
int cmdLogFps;
int cmdLogWeap;
int cmdSteamLogin;
int cmdOne;
int cmdBpp;
int cmdAlpha;
int cmdHdw;
int cmdStencil;
char cmdAuthServer[128];
char cmdAuthServerPort[64];

int cmdParseCommandLine() { return 1; }
