// The weapon-slot (".jmm") reader over arbitrary bytes: never more than 16 slots, at most four
// rounds values a slot, and a slot without both fields sets nothing.
// fuzz-libs: vy7_client
#include "fps/fpsunit.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FPJmmSlot slots[FP_JMM_SLOTS];
    const int used = fpReadJmm(reinterpret_cast<const char*>(data), size, slots);
    fuzzCheck(used >= 0 && used <= FP_JMM_SLOTS);
    for (const FPJmmSlot& s : slots) {
        fuzzCheck(s.count >= 0 && s.count <= 4);
        fuzzCheck(s.set == (s.count > 0));
    }
    return 0;
}
