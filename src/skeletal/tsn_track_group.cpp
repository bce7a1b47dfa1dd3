// Track group queries: transform tracks by name, accumulation flags.
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

// Looks up a transform track by name and splits a group's packed flags into two halves. One bit of
// those flags decides whether the lookup may halve a sorted array or must scan it.
#define TSN_MODULE "tessel_track_group"

bool tsnFindTransformTrack(const track_group* group, const char* name, int32_t* index)
{
    int32_t found = -1;
    if (group) {
        int32_t count = group->TransformTrackCount;
        const transform_track* tracks = group->TransformTracks;
        if (!tracks)
            count = 0;
        if (group->AccumulationFlags & 0x2) {
            // Sorted by the same comparison; the runtime never sorts them itself.
            int32_t start = 0;
            while (count > 0) {
                int32_t middle = start + count / 2;
                int32_t order = tsnStringCompareHooked(name, tracks[middle].Name);
                if (order == 0) {
                    found = middle;
                    break;
                }
                if (order < 0) {
                    count = middle - start;
                } else {
                    // Uses the old start, so it must come before the next line: start 4, count 5
                    // and middle 6 leave count 2 from start 7.
                    count -= middle - start + 1;
                    start = middle + 1;
                }
            }
        } else {
            for (int32_t i = 0; i < count; ++i)
                if (tsnStringsEqualHooked(name, tracks[i].Name)) {
                    found = i;
                    break;
                }
        }
    }
    // A miss or a null group stores -1; callers that need just the yes or no may pass null.
    if (index)
        *index = found;
    return found >= 0;
}

void tsnGetAccumulationFlags(const track_group* group, uint32_t* low, int32_t* high)
{
    if (!group) {
        TSN_PARAMETER_FAILED(TrackGroup);
        return;
    }
    uint32_t flags = uint32_t(group->AccumulationFlags);
    if (low)
        *low = flags & 0xFFFFu;
    // The upper half is sign-extended: flags 0xFFFF0002 give low 2 and high -1.
    if (high)
        *high = int32_t(int16_t(uint16_t(flags >> 16)));
}
