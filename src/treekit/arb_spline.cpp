/*
 * Turns a text description of a curve into a value lookup over 0 to 1, scaled between a minimum
 * and a maximum and optionally jittered by a variance. Points added in order become one chain of
 * cubic Bezier controls, which is later sampled into a table of heights. Adding or resetting
 * points drops that table, and BuildTable must run before lookups give anything but zero; Parse
 * does this itself. The table is filled only on the first lookup, so a const read may still
 * allocate and store it.
 */
#include "treekit/arb_spline.h"

#include "treekit/arb_random.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// 500 entries span 499 intervals, and the entry width below is 1/499. The literal 499s in the
// sampling and lookup code depend on this size too, so they have to change together.
constexpr int kTableSize = 500;
constexpr float kEntryWidth = 0.002004008f;

bool IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

float Lerp(float a, float b, float t)
{
    return (b - a) * t + a;
}

// The negated test also sends NaN to 0, so callers can turn the result into a table index.
float ClampUnit(float x)
{
    if (!(x >= 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

int CountTokens(const char* text)
{
    int count = 0;
    // One character plus the terminator is enough to tell a real token from the empty one that
    // trailing blanks produce.
    char scratch[2];
    while (*text) {
        text = arbNextToken(text, scratch, sizeof scratch);
        if (scratch[0])
            ++count;
    }
    return count;
}

} // namespace

// Cuts an overlong token to size - 1 characters but still skips all of it, so the next call starts
// at the next token. At the end of the text the token is empty and the returned pointer stays on
// the terminator.
const char* arbNextToken(const char* text, char* token, size_t size)
{
    while (IsBlank(*text))
        ++text;
    size_t n = 0;
    while (*text && !IsBlank(*text)) {
        if (n + 1 < size)
            token[n++] = *text;
        ++text;
    }
    if (size)
        token[n] = '\0';
    return text;
}

// Reads as far as the number goes and ignores the rest; null or empty text gives 0. For "-1.5e2"
// the digits build 1.5, the exponent makes it 150 and the sign is applied last, giving -150.
float arbParseFloat(const char* text)
{
    if (!text || !*text)
        return 0.0f;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    float value = 0.0f;
    while (IsDigit(*text))
        value = value * 10.0f + static_cast<float>(*text++ - '0');
    if (*text == '.') {
        ++text;
        float weight = 0.1f;
        while (IsDigit(*text)) {
            value += static_cast<float>(*text++ - '0') * weight;
            weight *= 0.1f;
        }
        if (!*text)
            return negative ? -value : value;
    }
    if (*text == 'E' || *text == 'e') {
        // Held to a range where the power is still a float; beyond it the result is 0 or inf.
        errno = 0;
        long exponent = std::strtol(text + 1, nullptr, 10);
        if (exponent > 100)
            exponent = 100;
        if (exponent < -100)
            exponent = -100;
        value *= std::pow(10.0f, static_cast<float>(exponent));
    }
    return negative ? -value : value;
}

// Repeated linear interpolation: four controls reduce to three points, then two, then the one on
// the curve.
float arbBezierEvaluate(const arbVec2 c[4], float t, arbVec2* out)
{
    float ya = Lerp(c[0].y, c[1].y, t), yb = Lerp(c[1].y, c[2].y, t), yc = Lerp(c[2].y, c[3].y, t);
    float yd = Lerp(ya, yb, t), ye = Lerp(yb, yc, t);
    out->y = Lerp(yd, ye, t);
    float xa = Lerp(c[0].x, c[1].x, t), xb = Lerp(c[1].x, c[2].x, t), xc = Lerp(c[2].x, c[3].x, t);
    float xd = Lerp(xa, xb, t), xe = Lerp(xb, xc, t);
    out->x = Lerp(xd, xe, t);
    return out->x;
}

arbBezierSpline::arbBezierSpline()
    : m_pPoints(m_aLocalPoints), m_pTangents(m_aLocalTangents), m_pLengths(m_afLocalLengths),
      m_pControls(m_aLocalControls)
{
}

arbBezierSpline::~arbBezierSpline()
{
    ReleaseTable();
    ReleaseHeap();
}

// m_pPoints alone decides whether all four arrays are on the heap, so the four must switch between
// local and heap storage together.
void arbBezierSpline::ReleaseHeap()
{
    if (m_pPoints != m_aLocalPoints) {
        arbFreeArray(m_pPoints);
        arbFreeArray(m_pTangents);
        arbFreeArray(m_pLengths);
        arbFreeArray(m_pControls);
    }
    m_pPoints = m_aLocalPoints;
    m_pTangents = m_aLocalTangents;
    m_pLengths = m_afLocalLengths;
    m_pControls = m_aLocalControls;
    m_nCapacity = kLocalPoints;
}

// Empties the spline and makes room for n points; capacity never shrinks here. The old arrays go
// before the new ones are requested, so a failed allocation leaves an empty spline on its local
// storage.
void arbBezierSpline::SetNumPoints(int n)
{
    m_nNumPoints = 0;
    m_nNumControls = 0;
    m_bTableBuilt = false;
    ReleaseTable();
    if (n <= m_nCapacity)
        return;
    ReleaseHeap();
    // Four arrays; each released again when a later one cannot be had.
    arbVec2* points = arbNewArray<arbVec2>(n);
    arbVec2* tangents = nullptr;
    float* lengths = nullptr;
    try {
        tangents = arbNewArray<arbVec2>(n);
        lengths = arbNewArray<float>(n);
        // The first point needs one control and each later one three, hence 3n - 2: four points
        // take 10.
        m_pControls = arbNewArray<arbVec2>(3 * static_cast<int64_t>(n) - 2);
    } catch (...) {
        arbFreeArray(points);
        arbFreeArray(tangents);
        arbFreeArray(lengths);
        m_pControls = m_aLocalControls;
        throw;
    }
    m_pPoints = points;
    m_pTangents = tangents;
    m_pLengths = lengths;
    m_nCapacity = n;
}

// Points past the capacity are silently dropped, so SetNumPoints comes first. The tangent is
// reduced to unit length, leaving length alone to set the handle distance; a zero tangent puts the
// handles on the point itself.
void arbBezierSpline::AddPoint(arbVec2 point, arbVec2 tangent, float length)
{
    if (m_nNumPoints >= m_nCapacity)
        return;
    m_bTableBuilt = false;
    ReleaseTable();
    const float norm = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y);
    if (norm != 0.0f) {
        tangent.x /= norm;
        tangent.y /= norm;
    }
    if (m_nNumPoints > 0) {
        const int last = m_nNumPoints - 1;
        const arbVec2& p = m_pPoints[last];
        const arbVec2& t = m_pTangents[last];
        const float l = m_pLengths[last];
        // Outgoing handle of the previous point, then the incoming handle of the new one. From
        // (0,0) to (1,1), with tangents (1,0) and lengths 0.25, they are (0.25,0) and (0.75,1).
        m_pControls[m_nNumControls++] = {p.x + t.x * l, p.y + t.y * l};
        m_pControls[m_nNumControls++] = {point.x - tangent.x * length, point.y - tangent.y * length};
    }
    m_pControls[m_nNumControls++] = point;
    m_pPoints[m_nNumPoints] = point;
    m_pTangents[m_nNumPoints] = tangent;
    m_pLengths[m_nNumPoints] = length;
    ++m_nNumPoints;
}

// Text that does not start with the expected word leaves no points but keeps the earlier minimum,
// maximum and variance.
void arbBezierSpline::Parse(const char* text)
{
    m_nNumPoints = 0;
    m_nNumControls = 0;
    m_bTableBuilt = false;
    char token[64];
    if (text) {
        text = arbNextToken(text, token, sizeof token);
        if (std::strcmp(token, "BezierSpline") == 0) {
            text = arbNextToken(text, token, sizeof token);
            m_fMin = arbParseFloat(token);
            text = arbNextToken(text, token, sizeof token);
            m_fMax = arbParseFloat(token);
            text = arbNextToken(text, token, sizeof token);
            m_fVariance = arbParseFloat(token);
            text = arbNextToken(text, token, sizeof token);
            if (token[0] == '{') {
                text = arbNextToken(text, token, sizeof token);
                long n = std::strtol(token, nullptr, 10);
                // Each point takes five numbers, so the declared count is capped by the tokens
                // present before anything is allocated. A count of 1000 followed by 12 tokens
                // yields 2 points; the closing brace is too little to add one.
                const int available = CountTokens(text) / 5;
                if (n > available)
                    n = available;
                if (n < 0)
                    n = 0;
                SetNumPoints(static_cast<int>(n));
                for (long i = 0; i < n; ++i) {
                    float v[5];
                    for (float& value : v) {
                        text = arbNextToken(text, token, sizeof token);
                        value = arbParseFloat(token);
                    }
                    AddPoint({v[0], v[1]}, {v[2], v[3]}, v[4]);
                }
            }
        }
    }
    BuildTable();
}

ArbString arbBezierSpline::ToString() const
{
    char line[256];
    std::snprintf(line, sizeof line, "BezierSpline %g %g %g\n{\n\t%d\n", m_fMin, m_fMax, m_fVariance,
                  m_nNumPoints);
    ArbString text(line);
    for (int i = 0; i < m_nNumPoints; ++i) {
        std::snprintf(line, sizeof line, "\t%g %g %g %g %g\n", m_pPoints[i].x, m_pPoints[i].y,
                      m_pTangents[i].x, m_pTangents[i].y, m_pLengths[i]);
        text += line;
    }
    text += "\n}\n";
    return text;
}

// Only marks the curve as ready, which takes at least two points; the sampling waits for TableY.
void arbBezierSpline::BuildTable()
{
    ReleaseTable();
    m_bTableBuilt = m_nNumPoints >= 2;
}

void arbBezierSpline::ReleaseTable()
{
    arbFreeArray(m_pTable);
    m_pTable = nullptr;
}

void arbBezierSpline::FillTable() const
{
    const int n = m_nNumPoints;
    float* table = static_cast<float*>(arbAllocCounted(kTableSize, sizeof(float)));
    // Every sample read below is written first.
    arbVec2 samples[kTableSize];
    int count = 0;
    const float step = static_cast<float>(n - 1) / 499.0f;
    float t = 0.0f;
    for (int segment = 0; segment < n - 1 && count < kTableSize; ++segment) {
        while (t < 1.0f && count < kTableSize) {
            // Neighbouring segments share an end point, so segment i starts at control 3 * i.
            arbBezierEvaluate(m_pControls + 3 * segment, t, &samples[count++]);
            t += step;
        }
        // Carries the overshoot into the next segment, keeping the parameter step even across
        // joints instead of restarting at 0.
        t -= 1.0f;
    }
    if (count < kTableSize)
        samples[count++] = m_pPoints[n - 1];

    table[0] = m_pPoints[0].y;
    table[kTableSize - 1] = m_pPoints[n - 1].y;
    // x only grows, so each search resumes at the last bracket found.
    int found = 0;
    for (int i = 1; i < kTableSize - 1; ++i) {
        const float x = static_cast<float>(i) / 500.0f;
        int s = found;
        while (s + 1 < count && !(samples[s].x <= x && x < samples[s + 1].x))
            ++s;
        if (s + 1 >= count) {
            // Nothing brackets x (the curve's x does not rise through it): hold the last sample.
            table[i] = samples[count - 1].y;
            continue;
        }
        found = s;
        // The bracket test requires samples[s].x <= x < samples[s + 1].x, so the divisor is above
        // zero.
        const float f = (x - samples[s].x) / (samples[s + 1].x - samples[s].x);
        table[i] = samples[s].y + f * (samples[s + 1].y - samples[s].y);
    }
    m_pTable = table;
}

float arbBezierSpline::TableY(int i) const
{
    if (!m_pTable)
        FillTable();
    return m_pTable[i];
}

// Interpolates between neighbouring entries: x = 0.5 gives 249.5, so k is 249 and the result lies
// about halfway to entry 250.
float arbBezierSpline::Lookup(float x) const
{
    if (!m_bTableBuilt)
        return 0.0f;
    x = ClampUnit(x);
    const int k = static_cast<int>(x * 499.0f);
    // Goes through TableY first because the direct m_pTable reads below need the table filled.
    float c = TableY(k);
    // At x = 1, k is the last entry and has no right neighbour to blend with.
    if (k != kTableSize - 1)
        c += ((x - static_cast<float>(k) * kEntryWidth) / kEntryWidth) * (m_pTable[k + 1] - m_pTable[k]);
    return c;
}

// A lookup of 0.25 between 2 and 6 gives 3; a spline without a ready table gives the minimum.
float arbBezierSpline::Evaluate(float x) const
{
    return m_fMin + (m_fMax - m_fMin) * Lookup(x);
}

// The random offset is added after scaling to the range, so the result can fall outside minimum
// and maximum. With scaleByCurve it shrinks or grows with the unscaled curve height.
float arbBezierSpline::EvaluateWithVariance(float x, bool scaleByCurve) const
{
    arbRandom random;
    float r = random.GetUniform(-m_fVariance, m_fVariance);
    if (scaleByCurve)
        r *= Lookup(x);
    return Evaluate(x) + r;
}

// Returns the offset alone, its range scaled by the nearest table entry without blending. Adding
// 0.5 rounds, and x = 1 gives 499.5, which still truncates to the last index.
float arbBezierSpline::RandomVariance(float x) const
{
    arbRandom random;
    float c0 = 0.0f;
    if (m_bTableBuilt)
        c0 = TableY(static_cast<int>(ClampUnit(x) * 499.0f + 0.5f));
    return random.GetUniform(-m_fVariance * c0, m_fVariance * c0);
}
