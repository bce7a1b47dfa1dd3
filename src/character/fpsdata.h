#pragma once
// The first-person tuning record: 142 values read from "vehicles\ground\groundman\fpsData.txt",
// whose keys are 64-bit hashes of their lower-cased texts, and which names the weapon file of
// every weapon. Read once at the trooper start-up. Main thread only.
#include <cstdint>

constexpr int kFpTuningValues = 142;

enum class fpTuningType : uint8_t { F64, F32, F64FromF32, F32ThreeQuarters, Text };

struct fpTuningValue {
    double number;     // single-precision values are stored rounded to single precision
    const char* text;  // interned; null when not set
};

struct fpTuningRecord {
    fpTuningValue values[kFpTuningValues + 1];  // by value number 1 to 142; 0 unused
    int32_t runtimeValue;                       // the first-person code's; kept across resets
};

fpTuningRecord& fpGetTuning();
// Value n (1 to 142) as a number, or its text; 0 and null outside the record.
double fpTuning(int n);
const char* fpTuningText(int n);
// The type of value n.
fpTuningType fpTuningTypeOf(int n);

// The key hash: h = 4 h + (c - 'a') over the lower-cased characters, in 64-bit wrap-around.
int64_t fpHashKey(const char* key);
// Every value 0 or no text, then the defaults (values 1, 4 to 16, 40 and 43); the run-time
// value keeps its value.
void fpResetTuning();
// Reads the data file (and, through it, the weapon files); nothing when it is missing.
void fpLoadFPSData();
// Value 111 from values 103, 106 and 107 (0 when it has no finite result).
void fpComputeDerivedTuning();
// The weapon identifier a key hash names a weapon file of, or -1.
int fpWeaponFileKeyId(int64_t hash);
