#pragma once
// Calibration files (".calib" in the user's "cfml" folder): mouse and aim scales and the
// response curves of single inputs. Text lines "code,value,...", numbers written and read the
// same whatever the process locale. Main thread only.
#include <cstdint>
#include <cstddef>
#include <list>
#include <string>

struct controlCalibration {
    uint32_t code = 0;
    float low = 0.0f, bendX = 0.5f, bendY = 0.5f, high = 1.0f;
};

struct calibrationSet {
    float mouseXScale = 1.5f, mouseYScale = 1.5f;
    float aimScale1 = 0.9f, aimScale2 = 0.9f;
    std::list<controlCalibration> controls; // newest first
};

// A new set from a user-folder file, defaults for what it lacks or when it is missing; null only
// when memory runs out.
calibrationSet* imapReadCalibration(const char* path);
// The same over text in memory.
calibrationSet* imapParseCalibration(const char* text, size_t size);
// Writes set to path in the user folder (created or truncated); nothing when it can't be made.
void imapSaveCalibration(const calibrationSet* set, const char* path);
// The text imapSaveCalibration writes.
std::string imapCalibrationText(const calibrationSet* set);
void imapFreeCalibration(calibrationSet* set);
