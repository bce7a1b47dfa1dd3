/*
 * Expands run-length pairs and keeps counting past a full buffer.
 */
#include "world/trnbuild.h"

long trnRleExpand(const uint8_t* bytes, int wordCount, int16_t* out, int capacity)
{
    if (!bytes || wordCount <= 0)
        return 0;
    long total = 0;
    for (int w = 0; w + 2 <= wordCount; w += 2) {
        // Four bytes a pair: 3, 0, 5, 0 writes the value 5 three times.
        const uint8_t* pair = bytes + 2 * w;
        const long repeat = long(pair[0] | (pair[1] << 8));
        const int16_t value = int16_t(pair[2] | (pair[3] << 8));
        for (long r = 0; r < repeat && total + r < capacity; ++r)
            out[total + r] = value;
        total += repeat;
    }
    return total;
}
