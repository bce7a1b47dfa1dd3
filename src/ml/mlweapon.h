#pragma once
// What the weapons code asks of the own-vehicle layer: the automatic guns.
struct OBJECT;

struct trnAutoGun {
    double position[3]; // world
    OBJECT* model;
    void* owner;
    trnAutoGun* next;
};
trnAutoGun* trnGetFirstAutoGun();
void trnSetAutoGunsStandIn(trnAutoGun* first);
