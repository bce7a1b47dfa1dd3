#pragma once
// The own soldier's first-person record. Main thread only.

struct Vehicle;

struct FpFPSRecord {
    Vehicle* vehicle; // the soldier it was made for
};

// Creates the first-person record of the own soldier (one at a time: a new one replaces the
// last); false on failure.
bool fpFPSCreate(Vehicle* vehicle);
// The record made for the vehicle, or null.
FpFPSRecord* fpFPSRecordOf(const Vehicle* vehicle);
// Frees the record; null does nothing.
void fpFPSDestroy(FpFPSRecord* record);
