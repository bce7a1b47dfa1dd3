#pragma once
// The set of loaded cloud objects (model class 12) that drives rain. Main thread only; the
// objects stay owned by the object world.
struct OBJECT;

// Adds a cloud object once; false for null or one already in the set.
bool trnAddCloudObject(OBJECT* object);
// Takes a cloud object out of the set; false when it wasn't in it.
bool trnRemoveCloudObject(OBJECT* object);
// Number of clouds in the set.
int trnCloudObjectCount();
