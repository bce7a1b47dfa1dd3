#pragma once
// Brigade command requests (HC_COMMAND on the chat host's connection) and the hand-over of
// the notices that answer them. Each builder fills the zeroed record it is given, checks it
// (unit ids 1 to 32767, valid player handles, places with an id) and sends it: true when the
// record was valid and the transport took it; false, nothing sent, for a negative endpoint or
// an invalid argument. Main thread only.
#include "net/chatrec.h"
#include "net/strat.h"

#include <cstdint>

bool hcSendPersonaSide(HCCommand* record, int t, int country, int branch);
bool hcSendNominate(HCCommand* record, int t, uint32_t unit, uint64_t officer);
// Vetoes of a nomination or removal, a move, an objective and a garrison's country.
bool hcSendVeto(HCCommand* record, int t, uint32_t unit, uint64_t officer);
bool hcSendVetoMove(HCCommand* record, int t, uint32_t unit, const FULL_OBJ_ID& target, const FULL_OBJ_ID& origin);
bool hcSendVetoObjective(HCCommand* record, int t, uint32_t unit, const FULL_OBJ_ID& target);
bool hcSendVetoCountry(HCCommand* record, int t, uint32_t unit, int country, const FULL_OBJ_ID& place);
bool hcSendVolunteer(HCCommand* record, int t, uint32_t unit);
bool hcSendResign(HCCommand* record, int t, uint32_t unit);
bool hcSendReplace(HCCommand* record, int t, uint32_t unit, uint64_t officer);
bool hcSendRemove(HCCommand* record, int t, uint32_t unit, uint64_t officer);
bool hcSendMove(HCCommand* record, int t, uint32_t unit, const FULL_OBJ_ID& target, const FULL_OBJ_ID& origin);
bool hcSendObjectiveAttack(HCCommand* record, int t, const FULL_OBJ_ID& target);
bool hcSendObjectiveClear(HCCommand* record, int t, const FULL_OBJ_ID& target);
bool hcSendObjectiveDefend(HCCommand* record, int t, const FULL_OBJ_ID& target);
bool hcSendGarrisonCountry(HCCommand* record, int t, uint32_t unit, int country, const FULL_OBJ_ID& place);
// The player's acceptance of his nomination as officer of a unit.
bool hcSendNominationAccept(HCCommand* record, int t, uint32_t unit);

// The 40-bit key a place command carries as its officer: id in bits 0-15, oy >> 4 in 16-27,
// ox >> 4 in 28-39.
uint64_t hcPlaceKey(const FULL_OBJ_ID& place);

// A received notice to the client's command-notice operation.
void hcDeliverNotice(const HCCommandNotice& notice);

// The request goes through this while set (tests); null: the transport. Its result stands
// for the transport's.
using HCSendHook = int (*)(int t, const HCCommand& record);
void hcSetSendHook(HCSendHook hook);
