#pragma once
// Animation values of linked parts (range links): two values per group and item, both 1-based.
// Main thread only.

// Out-of-range groups or items are ignored.
void animSetLinkValue(int group, int item, float a, float b);
// The stored pair; 0 for out-of-range indices. 1 when the pair was ever set.
int animGetLinkValue(int group, int item, float* a, float* b);
