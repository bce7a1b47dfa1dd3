#pragma once
// Server-tracked objects. Main thread only.

// Removes every server-tracked object.
void stoRemoveAll();
