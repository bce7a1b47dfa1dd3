#pragma once
// Model-node tags: the fixed table of the tag words vehicle and object models name their special
// nodes by (controls, instruments, gear, wheels, mounts, view points), and the lookups by tag id
// built from it at the start of the game loop. Main thread only.
#include <cstdint>

constexpr int NODE_TAG_COUNT = 182;
constexpr int NODE_TAG_NAME_LEN = 32;

struct NodeTagRecord {
    const char* name;   // up to 35 characters
    int32_t id;         // 0 to 181; records are not in id order
    float* value;       // the value driving the node, or null
    int32_t flag1;      // read by the model code
    int32_t flag2;
};

// The static records, in record order.
const NodeTagRecord* nodeTagRecords();
// Fills the record number by id (0 when no record has it) and the name by id (cut to 31
// characters, terminated). 0.
int nodeTagBuildIndex();
// Built on first use when the game loop has not built them yet: the name of an id ("" outside
// 0 to 181), the record number of an id
// (-1 outside), and the id of a name (-1 when none).
const char* nodeTagName(int id);
int nodeTagRecordOf(int id);
int nodeTagFind(const char* name);
// The value slot of a tag id that has one (what the vehicle code writes), or null.
float* nodeTagValue(int id);
