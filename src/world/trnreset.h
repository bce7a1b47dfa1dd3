#pragma once
// Strategic states of a freshly read terrain supercell. Main thread only.
struct SupercellSlot;

// Resets the owner and state of every building of the slot's supercell, in table order, with
// country and state -1. A null slot does nothing.
void trnResetStratData(SupercellSlot* slot);
