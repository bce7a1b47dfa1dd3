#pragma once
// The mission target the gun laying lines point at.
#include <string>

struct ReadoutTarget {
    bool valid = false;
    double x = 0, y = 0; // world metres
    std::wstring name;
};
// Where the target comes from (the game client's current mission); null: no target.
using ReadoutTargetSource = bool (*)(ReadoutTarget* out);
void readoutSetTargetSource(ReadoutTargetSource source);
// False with an empty target when there is none.
bool readoutMissionTarget(ReadoutTarget* out);
