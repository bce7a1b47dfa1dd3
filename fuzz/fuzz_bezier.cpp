// Tree kit curve text: any text parses within its bounds into a curve that evaluates anywhere
// and writes a text that parses to the same text.
// fuzz-libs: vy7_treekit
#include "treekit/arb_spline.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    arbBezierSpline curve;
    curve.Parse(text.c_str());
    for (float x : {-1.0f, 0.0f, 0.3f, 0.999f, 1.0f, 2.0f, NAN})
        (void)curve.Evaluate(x);
    (void)curve.EvaluateWithVariance(0.5f, true);
    (void)curve.RandomVariance(0.5f);
    const ArbString written = curve.ToString();
    arbBezierSpline again;
    again.Parse(written.c_str());
    if (again.m_nNumPoints != curve.m_nNumPoints)
        __builtin_trap();
    return 0;
}
