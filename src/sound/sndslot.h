#pragma once
// Positioned sound slots attached to world objects. Least behaviour: no slot is ever attached
// yet, so there is nothing to remove. Main thread only.
struct OBJECT;

// Frees every slot attached to the object (objects that carry attachments have flags2 0x80000);
// called as the object is released.
void sndSlotRemoveObject(OBJECT* object);
