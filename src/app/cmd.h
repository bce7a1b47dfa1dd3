#pragma once
// Command-line switches, parsed twice around the preferences so that switches win.

// Parses the process command line into the bound variables. Returns 1.
int cmdParseCommandLine();

// Bound variables that other modules read.
extern int cmdLog;       // "log"
extern int cmdLogComm;   // "logcomm"
extern int cmdLogFps;    // "logfps"
extern int cmdLogWeap;   // "logweap"
extern int cmdSteamLogin;// "steamlogin"
extern int cmdOne;       // "one"
extern int cmdBpp;       // "bpp"
extern int cmdAlpha;     // "alpha"
extern int cmdHdw;       // "hdw"
extern int cmdStencil;   // "stencil"
extern char cmdAuthServer[128];    // "authserver"
extern char cmdAuthServerPort[64]; // "authserverport"
