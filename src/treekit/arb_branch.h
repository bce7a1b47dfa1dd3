#pragma once
// Per-branch-level parameters: the general block (1016 .. 1017), the supplemental block
// (40007 .. 40008) and the root support section (40000 .. 40001).

#include "treekit/arb_spline.h"

#include <cstdint>

class CTreeFileAccess;

// Texture coordinate controls of one map layer.
struct SArbTexControls {
    float m_fUScale = 1.0f;
    float m_fVScale = 1.0f;
    bool m_bUAbsolute = true;
    bool m_bVAbsolute = false;
    bool m_bRandomOffset = false;
    float m_fTwist = 0.0f;
};

struct SArbBranchInfo {
    static constexpr int kMapLayers = 7;

    // The general curves, by token 6000 + i (i < 8), and 6017.
    arbBezierSpline m_cCurves[8];
    arbBezierSpline m_cGravityDirection;
    int32_t m_nSides = 6;
    int32_t m_nSegments = 3;
    float m_fFirstChildPosition = 0.3f;
    float m_fLastChildPosition = 1.0f;
    float m_fChildFrequency = 0.3f;
    SArbTexControls m_aTexControls[kMapLayers];

    float m_fSegmentExponent = 1.0f;
    int32_t m_nFlareCount = 0;
    float m_fFlareBalance = 1.0f;
    float m_fFlareWidth = 30.0f;
    float m_fFlareWidthVariance = 10.0f;
    float m_fFlareRadialExponent = 1.0f;
    float m_fFlareStrength = 0.5f;
    float m_fFlareStrengthVariance = 0.25f;
    float m_fFlareLength = 0.3f;
    float m_fFlareLengthVariance = 0.1f;
    float m_fFlareLengthExponent = 1.0f;
    float m_afLightSeamReduction[2] = {1.0f, 1.0f};
    float m_fRoughness = 0.0f;
    float m_fRoughnessWave = 30.0f;
    float m_fRoughnessFrequency = 5.0f;
    float m_fRandomRoughness = 0.0f;
    float m_fSegmentReduction = 1.0f;
    float m_fSideReduction = 1.0f;
    float m_fPruneThreshold = 0.0f;
    int32_t m_nPruneDepth = 0;
    bool m_bAttachAtNodes = false;
    float m_fNodeProbability = 1.0f;
    float m_fNodeMinAngle = 0.0f;
    int32_t m_nNodeMaxChildren = 1;
    arbBezierSpline m_cSideProfile;       // 26013
    arbBezierSpline m_cNormalSmoothing;   // 26014
    arbBezierSpline m_cRoughnessProfile;  // 26018
    arbBezierSpline m_cChildDensity;      // 26019
    arbBezierSpline m_cSmoothingStart;    // 26020
    arbBezierSpline m_cTwist;             // 26022
    float m_fTwistScale = 0.0f;
    bool m_bNoAlternatingTwist = false;

    // A new record (kit memory) read from a general block that starts with 1016; Release
    // destroys one (null is ignored).
    static SArbBranchInfo* ParseNew(CTreeFileAccess& file);
    static void Release(SArbBranchInfo* info);
    // Reads a general block, 1016 included, through 1017.
    void ParseGeneral(CTreeFileAccess& file);
    // The general fields; the caller writes 1016 before and 1017 after.
    void SaveGeneral(CTreeFileAccess& file) const;
    // Reads after 40007 through 40008 (23002 and 23003 too, which are never written).
    void ParseSupplemental(CTreeFileAccess& file);
    // Writes 40007 .. 40008.
    void SaveSupplemental(CTreeFileAccess& file) const;
};

struct SRootSupportInfo : SArbBranchInfo {
    int32_t m_nRootLevel = 1;
    float m_fRootPositionMin = 0.0f;
    float m_fRootPositionMax = 0.15f;
    float m_fRootFrequency = 0.2f;

    // Reads after 40000 through 40001.
    void Parse(CTreeFileAccess& file);
    // Writes 40000 .. 40001.
    void Save(CTreeFileAccess& file) const;
};
