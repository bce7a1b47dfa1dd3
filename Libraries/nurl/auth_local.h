#pragma once
// Message records and readers of the authentication protocol, shared with its tests and fuzzer.
//
// Class 250 messages (bit-packed, most significant bit first; text <= m is an 8-bit length
// and the bytes, bytes n a raw run):
//   221 login request   user text<=48, digest text<=33, kind 8 (3)
//   221 login reply     success flag 1, code text<=16
//   220 arena poll      (empty)
//   220 arena list      count 8; per arena: name text<=128, id 8, state 8 signed, load 8;
//                       then for the first 15 arenas: flags 8, A 32, B 32
//   216 join request    arena s32, zero 32, zero 8, version 32, user bytes 16, digest bytes 33
//   202 short request   the first four fields of the join request
//   203 AppVerify       V0..V4 s32, bytes 4
//   204 AppVerify answer user bytes 16, digest bytes 33, status s32, V0 s32, V1 32, V3 s32,
//                       program value 32, length L s32, bytes L, kind 8 (2), A bytes 33,
//                       B bytes 33, C 32                              (144 bytes when L = 0)
//   205 AppLaunch       flag s32, version s32, length L s32, bytes L, address 32, port 32,
//                       D 32, one-time password 32, state s32, bytes 4, E 32, F s32
#include "nurl/auth.h"
#include "nurl/nurl_callback.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Auth {
constexpr int LoginRequest = 221;  // and the login reply
constexpr int ArenaList = 220;     // poll and list
constexpr int ShortRequest = 202;
constexpr int JoinRequest = 216;
constexpr int VerifyAnswer = 204;
constexpr int Verify = 203;
constexpr int Launch = 205;

constexpr int UserNameMax = 48;
constexpr int DigestMax = 33;
constexpr int ReplyCodeMax = 16;
constexpr int ArenaNameMax = 128;
constexpr int ArenaDetailCount = 15;  // arenas whose flags and values A and B are sent
constexpr int UserNameBytes = 16;
constexpr int DigestBytes = 33;
constexpr int TextMax = 255;          // AppLaunch and answer texts, without the terminator
constexpr uint8_t LoginKind = 3;
constexpr uint8_t AnswerKind = 2;
constexpr uint32_t ClientJoinVersion = 0x00010109;
constexpr uint32_t ClientProgramValue = 0x01260402;  // 1.38.4.2
constexpr int VerifyAnswerBytes = 16 + 33 + 4 * 6 + 1 + 33 + 33 + 4;
static_assert(VerifyAnswerBytes == 144, "an answer without text is 144 bytes");
} // namespace Auth

enum : int32_t {
    AUTH_LAUNCH_UPDATE = 0,
    AUTH_LAUNCH_GO = 1,
    AUTH_LAUNCH_UPDATE_7 = 7,
    AUTH_LAUNCH_DENIED = 8,
    AUTH_LAUNCH_UPDATE_9 = 9,
};

struct AuthLoginReply {
    uint8_t success = 0;
    std::string code;
};

struct AuthVerify {
    int32_t v[5] = {};
    uint8_t bytes[4] = {};
};

struct AuthLaunch {
    int32_t flag = 0;
    int32_t version = 0;
    int32_t textLength = 0;
    char text[Auth::TextMax + 1] = {};
    uint32_t address = 0;
    uint32_t port = 0;
    uint32_t valueD = 0;
    uint32_t oneTimePassword = 0;
    int32_t state = 0;
    uint8_t bytes[4] = {};
    uint32_t valueE = 0;
    int32_t valueF = 0;
};

// The login request's packer (userData: AuthLoginRequest); the next bit offset or negative.
int authPackLogin(ACTION_OBJECT* a);

// The readers: the next bit offset, or a negative packer result (the record is then partly
// filled and must not be used).
int32_t authReadLoginReply(ACTION_OBJECT* a, AuthLoginReply* reply);
int32_t authReadArenaList(ACTION_OBJECT* a, std::vector<AuthArena>* arenas);
int32_t authReadVerify(ACTION_OBJECT* a, AuthVerify* verify);
int32_t authReadLaunch(ACTION_OBJECT* a, AuthLaunch* launch);
// Splits an AppLaunch text into its location and, when more bytes follow its terminator, the
// second text. False when there is no second part.
bool authSplitLaunchText(const AuthLaunch& launch, std::string* url, std::string* second);
// The status key of a login reply code.
const char* authLoginReplyKey(const std::string& code);
// 0 when the name is acceptable, else the status key; *rejected gets a refused character.
const char* authCheckUserName(const std::string& name, int* rejected);

// The class-250 receivers as the transport runs them.
int authReceiveLoginReply(ACTION_OBJECT* a);
int authReceiveArenaList(ACTION_OBJECT* a);
int authReceiveVerify(ACTION_OBJECT* a);
int authReceiveLaunch(ACTION_OBJECT* a);

// Test hook: moves the process's connection to a status event without any exchange.
void authSetEventForTest(int event);
