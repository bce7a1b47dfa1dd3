#pragma once
// Kit-wide state and the engines a tree model owns.

#include "treekit/arb_frond.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_leaf_geometry.h"
#include "treekit/arb_lighting.h"
#include "treekit/arb_math.h"
#include "treekit/arb_mem.h"
#include "treekit/arb_sections.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora.h"

#include <cstdint>
#include <exception>
#include <string>

class CTreeEngine;

using st_vector_arbora_p = ArbVector<CArboraRT*>;

struct SArbKit {
    ~SArbKit();

    st_vector_arbora_p* m_pTrees = nullptr; // base trees
    int32_t m_nTreeCount = 0;                  // base trees and instances
    std::string m_strError;
    CArboraAllocator* m_pAllocator = nullptr;
    int64_t m_nAllocatedBytes = 0;
    void* m_pSpareBlocks = nullptr; // kept by arbFreeReusable, linked through their first bytes
    size_t m_nSpareBytes = 0;
    float m_afCameraPosition[3] = {0.0f, 0.0f, 0.0f};
    float m_afCameraDirection[3] = {0.577f, 0.577f, 0.577f};
    float m_fCameraAzimuth = 0.0f;
    float m_fCameraPitch = 0.0f;
    float m_fHorizontalFade = 84.0f;
    float m_afHorizontalFadeAngles[2] = {30.0f, 60.0f};
    float m_afCameraFacing[4][4][3] = {};
    float m_fTime = 0.0f;
    CWindMatrices m_cWindMatrices;
    int32_t m_nWindEngines = 0;
    bool m_bDropToBillboard = false;
    bool m_bTextureFlip = false;
    int32_t m_nPreallocation = 0;
    CLightingEngine* m_pCurrentLighting = nullptr;
    CFrondEngine* m_pCurrentFrond = nullptr;
};

SArbKit& arbKit();

// The error boundary of a public operation: true when body finished; otherwise the kit's error
// text names tag and what was raised.
template <class F>
bool arbGuard(const char* tag, F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        arbKit().m_strError = std::string(tag) + " - failed [" + error.what() + "]";
    } catch (...) {
        arbKit().m_strError = std::string(tag) + " - threw an unknown system exception";
    }
    return false;
}

// The 360-degree billboard's quad for the present camera, remade after a camera change.
class CSimpleBillboard {
public:
    bool m_bValid = false;
    float m_afCoords[12] = {};
};


struct STreeInstanceData {
    CArboraRT* m_pSource = nullptr; // null once the source is destroyed
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
    float m_fLodValue = 1.0f;
};
