// Gunsight files: any bytes read into a record of at most 512 elements, each with a command code
// of the table and its data where the command keeps some; drawing the record (recorded, not
// sent to a device) and resetting it stay within their buffers.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "hud/gunsight.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"

namespace {
void countBatch(int, const FontTextVertex* v, int n)
{
    fuzzCheck(n > 0 && n <= GUNSIGHT_MAX_VERTICES);
    volatile float sink = v[n - 1].x;
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        const char list[] = "gunshell\nfish\n";
        const char shell[] = "type=ballistic\nvelocity=700\nbc=2\n";
        const char fish[] = "type=torpedo\nvelocity=20\nbc=5\ntorpedorunspeed=20\n";
        const char chart[] = "0 0.2\n1 0.4\n5 0.3\n";
        fuzzWriteDataFile("fuzz_gunsight", "vehicles/ammo.txt", reinterpret_cast<const uint8_t*>(list), sizeof list - 1);
        fuzzWriteDataFile("fuzz_gunsight", "vehicles/ammo/gunshell", reinterpret_cast<const uint8_t*>(shell),
                          sizeof shell - 1);
        fuzzWriteDataFile("fuzz_gunsight", "vehicles/ammo/fish", reinterpret_cast<const uint8_t*>(fish), sizeof fish - 1);
        fuzzWriteDataFile("fuzz_gunsight", "vehicles/mcg1.txt", reinterpret_cast<const uint8_t*>(chart), sizeof chart - 1);
        weapReadBallisticsChart();
        persGunsightSetDeviceDraw(false);
        persGunsightSetFlushHook(countBatch);
        return true;
    }();
    (void)ready;
    GUNSIGHT* r = persGunsightRecord(1);
    persGunsightReset(r);
    persGunsightLoadText(r, "fuzz.gs", reinterpret_cast<const char*>(data), int(size));
    fuzzCheck(r->count >= 0 && r->count <= GUNSIGHT_MAX_ELEMENTS);
    for (int i = 0; i < r->count; ++i) {
        const GUNSIGHT_ELEMENT& e = r->elements[i];
        fuzzCheck(e.code > GS_NONE && e.code < GS_COMMAND_COUNT);
    }
    persGunsightBeginFrame();
    persGunsightDraw(1);
    persGunsightReset(r);
    fuzzCheck(r->count == 0 && r->firstRangeTable == nullptr);
    return 0;
}
