#pragma once
// The discrete levels of detail as a function of the LOD value, apart from any tree so the fade
// curves can be checked on their own.

#include "treekit/arbora.h"

#include <cstdint>

struct SArbLodInputs {
    int32_t m_anCounts[3] = {0, 0, 0}; // branch, frond, leaf levels
    int32_t m_nLodMode = 1;
    float m_fTransition = 0.07f;
    float m_fFadeExponent = 0.7f;
    float m_fFadeHold = 0.0f;
    float m_fAlphaTest = 84.0f;
    // fade width, solid length, solid length with billboards, span, span with billboards
    float m_afLeafFade[5] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    bool m_bDropToBillboard = false;
};

// Fills the fields the value's path writes; v is taken as given (NaN counts as 0).
void arbDiscreteLod(const SArbLodInputs& in, float v, SDiscreteLod& out);
// truncate((1 - v) x count) within 0 .. count - 1; -1 when there are no levels.
int32_t arbPlainLodLevel(int32_t count, float v);
// The billboard band width 2 T (1 - F).
float arbBillboardBand(const SArbLodInputs& in);
