#pragma once
// The patch download the server may ask for before a game starts: fetched over HTTPS, stepped
// by the server dialog's patch timer, and run only when its signature checks.
#include <atomic>
#include <cstdint>
#include <string>

enum DownloadState : int { Idle = 0, Connect = 1, Read = 2, Finished = 3, Run = 4 };
extern std::atomic<int> downloadState;
// A download has begun and has not been closed; always the opposite of the patchIdle flag.
extern std::atomic<bool> downloadActive;
extern std::string patchFileName;
extern uint64_t contentLength;
extern uint64_t bytesReceived;
extern uint64_t downloadStartMs;

// The set-up the launch reply runs when it asks for an update (any thread: the dialog's part is
// queued to it).
void BeginPatchDownload();
// One step; the milliseconds until the next (0 or less: none). Dialog thread.
int PumpPatchDownload();
// The connect step.
void StartPatchDownload();
// Ends the download and restores the dialog. Any thread.
void CloseDownload();

// The file name a patch address saves under: the last part of its path, escapes decoded, a
// name ending ".exe" and holding no folder. False for an address refused.
bool PatchFileNameOf(const std::string& address, std::string* name);

// The key patches are signed with (32 bytes as 64 hex digits): $VY7_PATCH_PUBLIC_KEY, else the
// build's setting. Empty when neither is set: then no patch is ever run.
std::string PatchPublicKeyHex();
// True when `signature` (64 bytes) is a valid Ed25519 signature of the whole file at `fd`.
bool PatchSignatureValid(int fd, const uint8_t* signature, size_t signatureSize, const std::string& publicKeyHex);
// Where the patch was saved (a private folder of its own); empty before.
const std::string& PatchFolder();
