#pragma once
// Variable tables: named fields of a plain parameter block (kind, place, range), and parameter
// files of "name = value" lines applied to a block through such a table. Names match without
// regard to case; "[i]" picks an array element, ".member" a vector component or nested member.
// Tables are constant data; any thread may call.
#include <cstddef>
#include <cstdint>

struct VarTable;

enum : int32_t {
    VAR_INT = 0,
    VAR_FLOAT = 1,
    VAR_DOUBLE = 2,
    VAR_VEC3I = 3,
    VAR_VEC3F = 4,
    VAR_VEC3D = 5,
    VAR_RPYF = 6,
    VAR_RPYD = 7,
    VAR_TEXT32 = 8,
    VAR_VALUE9 = 9,
    VAR_VALUE10 = 10,
    VAR_INT64 = 11,
    VAR_TEXT256 = 12,
    VAR_BLOCK = 13,
};

struct VarDesc {
    int32_t kind;
    char name[36]; // arrays carry their length: "TrimP[3]"
    uint64_t offset; // arrays: just past the last element
    double minimum, maximum; // no range check when equal
    const VarTable* members; // VAR_BLOCK
    int32_t elementSize;     // VAR_BLOCK
};

struct VarTable {
    int32_t count;
    const VarDesc* vars;
};

// The descriptor, kind and byte place in the block of the value name designates; null when none.
const VarDesc* varFind(const char* name, const VarTable* table, int32_t* kind, uint64_t* place);
// Stores tokens[1..] at block + place: 0, -1 kind above 12, -2 fewer than three values for a
// three-part kind, -5 out of range (nothing stored).
int varParse(const VarDesc* desc, int32_t kind, void* place, int tokenCount, char** tokens);
// Applies a parameter file; -1 when it can't be opened, else the number of failed lines.
int varReadFile(void* block, const VarTable* table, const char* path);

// The autopilot parameter block and its table.
struct AutopilotParams {
    double BestClimbSpeedKPH;
    double RotateSpeedKPH;
    double MaxTrim[3]; // roll, pitch, yaw
    double MaxAuto[3];
    int32_t IsNoseWheel;
    int32_t UseWepAutoTakeoff;
    double ClimbSpeedIncKPH;
    double TrimP[3][3];
    double TrimI[3][3];
    double TrimD[3][3];
};
extern const VarTable kAutopilotVarTable;
