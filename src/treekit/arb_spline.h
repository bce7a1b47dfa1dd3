#pragma once
// Parameter curves: a piecewise cubic Bezier y(x) over [0, 1] with a value range and a random
// variance, carried as text in ATF data and evaluated through a 500-entry table. The table is
// made on a curve's first evaluation: a tree file holds hundreds of curves, most of which a load
// never evaluates.

#include "treekit/arb_mem.h"

#include <cstddef>

struct arbVec2 {
    float x = 0.0f;
    float y = 0.0f;
};

class arbBezierSpline {
public:
    arbBezierSpline();
    ~arbBezierSpline();
    arbBezierSpline(const arbBezierSpline&) = delete;
    arbBezierSpline& operator=(const arbBezierSpline&) = delete;

    // Reads "BezierSpline min max variance { n x y tx ty len ... }" and ends with BuildTable. A
    // text of another form leaves fewer than 2 points and no table; the count is held to the
    // numbers the text carries.
    void Parse(const char* text);
    // The text form: "%g" numbers, one point a line, an empty line before "}".
    ArbString ToString() const;
    // Room for n points (heap storage beyond 10); forgets the points held and the table.
    void SetNumPoints(int n);
    // Appends a point; the tangent is made unit length. The table waits for BuildTable.
    void AddPoint(arbVec2 point, arbVec2 tangent, float length);
    // Gives the curve the table of the points held (none below 2 points); its 500 entries are
    // computed, in kit memory, by the first evaluation, which may then throw std::bad_alloc.
    void BuildTable();

    // min + (max - min) c(x); x is held to [0, 1] (NaN as 0); a curve without a table gives min.
    float Evaluate(float x) const;
    // Evaluate(x) plus one draw in [-variance, variance], times c(x) when scaleByCurve.
    float EvaluateWithVariance(float x, bool scaleByCurve) const;
    // One draw in [-variance c0, variance c0], c0 the nearest table entry to x.
    float RandomVariance(float x) const;

    float m_fVariance = 0.0f;
    float m_fMin = 0.0f;
    float m_fMax = 1.0f;
    int m_nNumPoints = 0;
    int m_nNumControls = 0;
    bool m_bTableBuilt = false; // BuildTable found at least 2 points

    const arbVec2* Points() const { return m_pPoints; }
    const arbVec2* Tangents() const { return m_pTangents; }
    const float* Lengths() const { return m_pLengths; }
    const arbVec2* Controls() const { return m_pControls; }

private:
    static constexpr int kLocalPoints = 10;
    // Table entry i's y; only y is ever read, so the first float of an entry is not kept.
    float TableY(int i) const;
    float Lookup(float x) const;
    void FillTable() const;
    void ReleaseTable();
    void ReleaseHeap();

    int m_nCapacity = kLocalPoints;
    arbVec2* m_pPoints;
    arbVec2* m_pTangents;
    float* m_pLengths;
    arbVec2* m_pControls;
    arbVec2 m_aLocalPoints[kLocalPoints];
    arbVec2 m_aLocalTangents[kLocalPoints];
    float m_afLocalLengths[kLocalPoints] = {};
    arbVec2 m_aLocalControls[3 * kLocalPoints - 2];
    mutable float* m_pTable = nullptr; // 500 counted floats once filled
};

// One cubic segment at t (de Casteljau); writes (x, y) to out and returns x.
float arbBezierEvaluate(const arbVec2 controls[4], float t, arbVec2* out);
// The curve number reader: optional sign, digits, fraction, exponent; "" gives 0.
float arbParseFloat(const char* text);
// Skips blanks, copies the next run of non-blank characters into token (at most size - 1 of
// them, always terminated) and answers the position after the run.
const char* arbNextToken(const char* text, char* token, size_t size);
