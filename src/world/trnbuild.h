#pragma once
// The offline supercell build's shared pieces. Main thread only.
#include <cstdint>

// Run-length pairs (count u16, value i16, little-endian) of a coded height or normal section:
// every whole pair among the wordCount 16-bit words at bytes writes its value count times. At
// most capacity values are written; the result is the decoded total (the sum of the counts),
// which callers compare with their capacity. An odd word count leaves a half pair that is not
// decoded: callers that must refuse it check wordCount themselves.
long trnRleExpand(const uint8_t* bytes, int wordCount, int16_t* out, int capacity);
