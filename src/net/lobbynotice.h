#pragma once
// The lobby notices of class 208: what the game host pushes into the lobby (unit lists, unit
// locations and country changes, building states, the host settings, the opinion poll, the
// swing meter, tutorial status) and the two small requests that go with them (poll vote,
// tutorial status). Registered by clientInstallLobbyCallbacks. Main thread only.
#include "net/lobbyrec.h"

#include <cstdint>
#include <string>

// XCHG_HCUNIT_LIST: newList 1 | complete 1 | count 6 | min(count, 14) units (HCUnit's wire form).
// A count above 14 is read as 14: the packet has 14 slots.
struct HCUnitListPacket {
    static constexpr uint32_t Slots = 14;
    uint32_t newList = 0;
    uint32_t complete = 0;
    uint8_t count = 0;
    HCUnit units[Slots];
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// OPINION_POLL body: pollId 32 | answerCount 8 | question (text, 240) |
// min(answerCount, 8) answers (text, 120 each). A slot holds 119 characters and the zero.
struct OpinionPoll {
    static constexpr int Answers = 8;
    static constexpr int AnswerBytes = 120;
    uint32_t pollId = 0;
    uint32_t answerCount = 0;
    std::string question;
    char answers[Answers][AnswerBytes] = {};
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// SWING_METER body: sideBalance 7 signed | sideDelay 1 | spawnDelay 8.
struct SwingMeter {
    int32_t sideBalance = 0;
    uint8_t spawnDelay = 0;
    uint8_t sideDelay = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// POLL_RESULT: kind 8 | when kind is 1: pollId 32 | answer 8.
struct PollVote {
    uint32_t kind = 1;
    uint32_t pollId = 0;
    uint32_t answer = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// TUT_PROGRESS pair: name 64 (the tutorial's packed name) | mask 64. The client sends one;
// the host sends as many as the payload holds (16 bytes each).
struct TutorialStatus {
    static constexpr int Bytes = 16;
    uint64_t name = 0;
    uint64_t mask = 0;
    int32_t pack(int mode, ACTION_OBJECT* a);
};

// Send codecs of the two requests (the record in a->userData; -22 without one).
int32_t pollVotePack(ACTION_OBJECT* a);
int32_t tutorialStatusPack(ACTION_OBJECT* a);

// POLL_RESULT with kind 1 on connection t: nurlSend's result.
int lobbySendPollVote(int t, uint32_t pollId, uint32_t answer);
// TUT_PROGRESS with one pair on connection t (the chat host's): nurlSend's result.
int lobbySendTutorialStatus(const TutorialStatus& pair, int t);

// Registers every unit of the packet (min(count, 14)) with the unit registry and keeps the
// packet counter, with the debug log lines of a unit list.
void hcunitListReceive(const HCUnitListPacket& packet);
// The packet counter of the unit lists: reset by a new list, one more per packet.
int hcunitListPacketCount();

// Sets the "buildinfo" view's value to the host status: "Host offline" while offline, else
// "Host unknown" or "Host: " and the host's "host_rev". Nothing without the view.
void lobbyShowHostStatus();
// The text lobbyShowHostStatus shows now.
std::string lobbyHostStatusText();

// Receivers of the notices (each returns the bit offset reached, or negative).
int lobbyReceiveHCUnitList(ACTION_OBJECT* a);
int lobbyReceiveBuildingVisLevels(ACTION_OBJECT* a);
int lobbyReceiveArenaDescription(ACTION_OBJECT* a);
int lobbyReceiveHCUnitLocations(ACTION_OBJECT* a);
int lobbyReceiveUnitCountryChange(ACTION_OBJECT* a);
int lobbyReceiveOpinionPoll(ACTION_OBJECT* a);
int lobbyReceiveSwingMeter(ACTION_OBJECT* a);
int lobbyReceiveTutorialStatus(ACTION_OBJECT* a);

// Registration of the notice methods and request codecs, called by the class installer in the
// class's order; `method` is the 208 method, the handles stay with this module.
void lobbyNoticeRegister(int method);
