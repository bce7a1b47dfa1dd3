/*
 * Collects the vertex streams of one mesh together with triangle strips for each level of detail,
 * then prepares both for use. Vertex data is appended stream by stream, while strips are kept as
 * start and length pairs into one index list per level. CombineStrips can fold a level into a
 * single strip, and Finalize then builds tables of raw pointers into the index lists, so it has to
 * run again after any later change to the strips. ExpandExtents reads those tables, whereas
 * ComputeWindEffects walks the strip lists directly and rewrites positions from the rest
 * positions.
 */
#include "treekit/arb_indexed.h"

#include "treekit/arbora_local.h"

#include <algorithm>
#include <cmath>

namespace {

template <class T>
void Free(ArbVector<T>& v)
{
    // Swapping with an empty temporary gives the buffer itself back; clear() would keep the
    // capacity.
    ArbVector<T>().swap(v);
}

template <class T>
void ReserveIfSmaller(ArbVector<T>& v, size_t n)
{
    if (v.capacity() < n)
        v.reserve(n);
}

void Append3(ArbVector<float>& stream, const float v[3])
{
    // By value: v may lie in the stream itself.
    const float x = v[0], y = v[1], z = v[2];
    stream.push_back(x);
    stream.push_back(y);
    stream.push_back(z);
}

// trunc(x 255) as the bits an int conversion gives; values no int holds give 0.
uint32_t Channel(float x)
{
    const float scaled = x * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, also ends up here
    // instead of in an undefined cast.
    if (!(std::fabs(scaled) < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

float WindWeight(float weight)
{
    // The complement of the given weight is what gets stored, held to 0..1: 0.25 becomes 0.75,
    // while 1.5 gives -0.5 and is stored as 0. NaN also becomes 0.
    const float w = 1.0f - weight;
    if (!(w > 0.0f))
        return 0.0f;
    return w > 1.0f ? 1.0f : w;
}

// A matrix of the kit's table, or null (the point stays) for one the table does not hold.
const arbTransform* WindMatrix(int32_t matrix)
{
    return arbKit().m_cWindMatrices.Get(matrix);
}

} // namespace

CIndexedGeometry::CIndexedGeometry(int32_t frondMaps, CWindEngine* wind) : m_bFrondMaps(frondMaps != 0), m_pWind(wind)
{
    if (arbKit().m_nPreallocation != 1)
        return;
    // Only capacity is set aside here. The streams stay empty, so the appending methods still
    // start at vertex 0.
    constexpr size_t kVertices = 5000;
    for (ArbVector<float>* s : {&m_aPositions, &m_aRestPositions, &m_aNormals, &m_aBinormals, &m_aTangents})
        ReserveIfSmaller(*s, 3 * kVertices);
    for (ArbVector<float>& layer : m_aTexCoords)
        ReserveIfSmaller(layer, 2 * kVertices);
    ReserveIfSmaller(m_aFrondSource, 2 * kVertices);
    ReserveIfSmaller(m_aColors, kVertices);
    for (ArbVector<uint8_t>* s : {&m_aFrondMaps, &m_aWindMatrices1, &m_aWindMatrices2})
        ReserveIfSmaller(*s, kVertices);
    for (ArbVector<float>* s : {&m_aWindWeights1, &m_aWindWeights2, &m_aLodFade})
        ReserveIfSmaller(*s, kVertices);
}

void CIndexedGeometry::AddVertex(const float position[3])
{
    Append3(m_aPositions, position);
    // One fade value goes in per vertex to keep this stream parallel to the positions.
    m_aLodFade.push_back(1.0f);
    // The rest copy is looked up by the same vertex number as the position, so the wind flag and
    // method have to be settled before the first vertex is added.
    if (m_bKeepWind && m_nWindMethod == 1)
        Append3(m_aRestPositions, position);
}

void CIndexedGeometry::AddNormal(const float normal[3])
{
    Append3(m_aNormals, normal);
}

void CIndexedGeometry::AddBinormal(const float binormal[3])
{
    Append3(m_aBinormals, binormal);
}

void CIndexedGeometry::AddTangent(const float tangent[3])
{
    Append3(m_aTangents, tangent);
}

void CIndexedGeometry::AddColor(float r, float g, float b)
{
    // Packs opaque alpha in the top byte, then blue, green and red in the lowest: (1, 0.5, 0)
    // gives 0xFF007FFF. The channels are summed without masking, so they stay apart only for
    // inputs in 0..1.
    m_aColors.push_back(0xFF000000u + Channel(b) * 65536u + Channel(g) * 256u + Channel(r));
}

void CIndexedGeometry::StoreLayer0(float u, float v)
{
    // Writes at the vertex cursor instead of appending, so a vertex can be given new coordinates
    // later. The stream only ever grows here, and vertices skipped by the cursor read as zero.
    const size_t c = static_cast<size_t>(m_nVertexCursor);
    ArbVector<float>& layer = m_aTexCoords[0];
    if (layer.size() < 2 * c + 2)
        layer.resize(2 * c + 2);
    layer[2 * c] = u;
    layer[2 * c + 1] = arbKit().m_bTextureFlip ? -v : v;
}

void CIndexedGeometry::SetTexCoord(int32_t layer, float u, float v, int32_t frondMap)
{
    if (layer < 0 || layer >= kLayers)
        return;
    // Layers above 0 are appended in call order and ignore the cursor, so they need exactly one
    // call per vertex to stay in step.
    if (layer > 0) {
        m_aTexCoords[layer].push_back(u);
        m_aTexCoords[layer].push_back(arbKit().m_bTextureFlip ? -v : v);
        return;
    }
    const size_t c = static_cast<size_t>(m_nVertexCursor);
    // The coordinates are kept as given, before any flip, so that RemapFrondTexCoord can work from
    // them later. A negative map leaves the vertex without a record.
    if (m_bFrondMaps && frondMap >= 0) {
        if (m_aFrondMaps.size() < c + 1)
            m_aFrondMaps.resize(c + 1);
        if (m_aFrondSource.size() < 2 * c + 2)
            m_aFrondSource.resize(2 * c + 2);
        m_aFrondMaps[c] = static_cast<uint8_t>(frondMap);
        m_aFrondSource[2 * c] = u;
        m_aFrondSource[2 * c + 1] = v;
    }
    StoreLayer0(u, v);
}

void CIndexedGeometry::RemapFrondTexCoord(int32_t map, const float rect[8])
{
    const size_t c = static_cast<size_t>(m_nVertexCursor);
    if (c >= m_aFrondMaps.size() || 2 * c + 1 >= m_aFrondSource.size() || m_aFrondMaps[c] != map)
        return;
    const float s = m_aFrondSource[2 * c], t = m_aFrondSource[2 * c + 1];
    // Source 1 maps to rect[0] and rect[1], source 0 to rect[2] and rect[5]; with rect[0] = 0.5
    // and rect[2] = 0.25, s = 0.5 gives 0.375. Reading the stored source and not layer 0 means a
    // repeated remap does not compound, and the flip is applied once, in StoreLayer0.
    StoreLayer0(rect[2] + (rect[0] - rect[2]) * s, rect[5] + (rect[1] - rect[5]) * t);
}

uint8_t CIndexedGeometry::LocalMatrix(uint8_t group) const
{
    // A local range of no matrices counts as one.
    const int32_t count = m_pWind && m_pWind->m_nNumMatrices > 0 ? m_pWind->m_nNumMatrices : 1;
    const int32_t first = m_pWind ? m_pWind->m_nFirstMatrix : 0;
    // The group wraps within this wind engine's own range and is then moved to its start: with 4
    // matrices from 8 on, group 6 becomes 6 % 4 + 8 = 10.
    return static_cast<uint8_t>(group % count + first);
}

void CIndexedGeometry::AddWindWeight1(float weight, uint8_t group)
{
    m_aWindWeights1.push_back(WindWeight(weight));
    m_aWindMatrices1.push_back(LocalMatrix(group));
}

void CIndexedGeometry::AddWindWeight2(float weight, uint8_t group)
{
    m_aWindWeights2.push_back(WindWeight(weight));
    m_aWindMatrices2.push_back(LocalMatrix(group));
}

void CIndexedGeometry::ReserveRingVertices(int32_t more, bool colors, int32_t layers)
{
    const size_t n = static_cast<size_t>(VertexCount()) + static_cast<size_t>(std::max(more, 0));
    // Growing to at least double keeps many small ring requests from reallocating each time: with
    // capacity 100, a need of 110 reserves 200.
    auto grow = [](auto& stream, size_t need) {
        if (stream.capacity() < need)
            stream.reserve(std::max(need, 2 * stream.capacity()));
    };
    for (ArbVector<float>* s : {&m_aPositions, &m_aTangents, &m_aBinormals})
        grow(*s, 3 * n);
    grow(m_aLodFade, n);
    // A mesh carries either colours or normals from its rings, so room is made for just one of
    // them.
    if (colors)
        grow(m_aColors, n);
    else
        grow(m_aNormals, 3 * n);
    for (int32_t layer = 0; layer < std::min(layers, kLayers); ++layer)
        grow(m_aTexCoords[layer], 2 * n);
    if (m_bKeepWind) {
        grow(m_aWindWeights1, n);
        grow(m_aWindWeights2, n);
        grow(m_aWindMatrices1, n);
        grow(m_aWindMatrices2, n);
        if (m_nWindMethod == 1)
            grow(m_aRestPositions, 3 * n);
    }
}

void CIndexedGeometry::SetNumLodLevels(int32_t count)
{
    if (count < 0)
        count = 0;
    // All strips of the previous levels are dropped, even when the count stays the same.
    Free(m_aStripLists);
    Free(m_aIndexLists);
    Free(m_aTriangleCounts);
    m_aStripLists.resize(static_cast<size_t>(count));
    m_aIndexLists.resize(static_cast<size_t>(count));
    m_aTriangleCounts.assign(static_cast<size_t>(count), 0);
    m_nNumLods = count;
    if (arbKit().m_nPreallocation == 1) {
        for (ArbVector<SStrip>& strips : m_aStripLists)
            ReserveIfSmaller(strips, 250); // 500 ints of pairs
        for (ArbVector<int32_t>& indices : m_aIndexLists)
            ReserveIfSmaller(indices, 2000);
    }
}

// The level is not range checked, so SetNumLodLevels must already have created it. Null indices do
// not add a strip: they replace the level's contents with one empty strip.
void CIndexedGeometry::AddStrip(int32_t lod, const int32_t* indices, int32_t count)
{
    ArbVector<SStrip>& strips = m_aStripLists[static_cast<size_t>(lod)];
    ArbVector<int32_t>& list = m_aIndexLists[static_cast<size_t>(lod)];
    if (!indices) {
        strips.assign(1, SStrip{0, 0});
        m_aTriangleCounts[static_cast<size_t>(lod)] = 0;
        Free(list);
        return;
    }
    // The start has to be taken before the insert, while the list's size is still the position of
    // the new strip's first index.
    strips.push_back(SStrip{static_cast<int32_t>(list.size()), count});
    list.insert(list.end(), indices, indices + count);
}

// Makes room for a strip and lets the caller fill it in place. The pointer holds only until this
// level's list grows again, so the indices must be written before the next strip is added.
int32_t* CIndexedGeometry::AppendStrip(int32_t lod, int32_t count)
{
    ArbVector<int32_t>& list = m_aIndexLists[static_cast<size_t>(lod)];
    const size_t start = list.size();
    m_aStripLists[static_cast<size_t>(lod)].push_back(SStrip{static_cast<int32_t>(start), count});
    list.resize(start + static_cast<size_t>(count));
    return list.data() + start;
}

const CIndexedGeometry::SStrip* CIndexedGeometry::GetStrips(int32_t lod, int32_t& count) const
{
    count = 0;
    if (lod < 0 || lod >= static_cast<int32_t>(m_aStripLists.size()) || m_aStripLists[static_cast<size_t>(lod)].empty())
        return nullptr;
    count = static_cast<int32_t>(m_aStripLists[static_cast<size_t>(lod)].size());
    return m_aStripLists[static_cast<size_t>(lod)].data();
}

void CIndexedGeometry::ResetFirstLod()
{
    if (m_aStripLists.empty())
        return;
    Free(m_aStripLists[0]);
    Free(m_aIndexLists[0]);
}

int32_t CIndexedGeometry::CombinedStripLength(int32_t lod) const
{
    const ArbVector<SStrip>& strips = m_aStripLists[static_cast<size_t>(lod)];
    if (strips.empty())
        return 0;
    // Each joint between two strips costs two extra indices: lengths 5 and 4 give 2 + 9 = 11. The
    // sum runs in 64 bits so that adding many lengths cannot overflow on the way.
    int64_t sum = 2 * (static_cast<int64_t>(strips.size()) - 1);
    for (const SStrip& strip : strips)
        sum += strip.m_nLength;
    return static_cast<int32_t>(sum);
}

// Joins each level's strips by repeating indices at the joints, which yields triangles of no area:
// 0 1 2 and 3 4 5 become 0 1 2 2 3 3 4 5.
void CIndexedGeometry::CombineStrips()
{
    if (m_aPositions.empty())
        return;
    for (int32_t lod = 0; lod < m_nNumLods; ++lod) {
        const int32_t n = CombinedStripLength(lod);
        ArbVector<SStrip>& strips = m_aStripLists[static_cast<size_t>(lod)];
        ArbVector<int32_t>& list = m_aIndexLists[static_cast<size_t>(lod)];
        // Reached by a level without strips and by one holding only the empty strip that AddStrip
        // leaves for null indices.
        if (n < 1) {
            Free(strips);
            m_aTriangleCounts[static_cast<size_t>(lod)] = 0;
            continue;
        }
        // Indices outside the list (an empty strip's last, the one after the last strip) are
        // taken from what was written last.
        auto at = [&list](int64_t i, int32_t fallback) {
            return i >= 0 && i < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(i)] : fallback;
        };
        ArbVector<int32_t> joined;
        joined.reserve(static_cast<size_t>(n));
        for (size_t k = 0; k < strips.size(); ++k) {
            const int64_t start = strips[k].m_nStart, length = strips[k].m_nLength;
            for (int64_t i = start; i < start + length; ++i)
                joined.push_back(at(i, joined.empty() ? 0 : joined.back()));
            if (k + 1 < strips.size()) {
                const int32_t last = at(start + length - 1, joined.empty() ? 0 : joined.back());
                joined.push_back(last);
                // The index just past this strip is the next strip's first one, because strips are
                // appended back to back in the list. The next round then writes it again as part
                // of its own strip.
                joined.push_back(at(start + length, last));
            }
        }
        joined.resize(static_cast<size_t>(n));
        strips.assign(1, SStrip{0, n});
        list.swap(joined);
        // Counts the zero-area joint triangles as well: the 8 indices of the example above give 6,
        // of which 2 are visible.
        m_aTriangleCounts[static_cast<size_t>(lod)] = n < 3 ? 0 : n - 2;
    }
}

void CIndexedGeometry::Finalize()
{
    const size_t lods = static_cast<size_t>(m_nNumLods);
    m_aStripCounts.assign(lods, 0);
    m_aStripLengths.assign(lods, ArbVector<int32_t>());
    m_aStripStarts.assign(lods, ArbVector<const int32_t*>());
    for (size_t lod = 0; lod < lods; ++lod) {
        const ArbVector<SStrip>& strips = m_aStripLists[lod];
        const ArbVector<int32_t>& list = m_aIndexLists[lod];
        const int64_t size = static_cast<int64_t>(list.size());
        int32_t triangles = 0;
        m_aStripCounts[lod] = static_cast<int32_t>(strips.size());
        for (const SStrip& strip : strips) {
            m_aStripLengths[lod].push_back(strip.m_nLength);
            // Strips shorter than three indices form no triangle and must not lower the sum.
            if (strip.m_nLength > 2)
                triangles += strip.m_nLength - 2;
            const int64_t start = strip.m_nStart, end = start + strip.m_nLength - 1;
            // A strip that reaches outside the index list gets a null start, which readers such as
            // ExpandExtents have to skip.
            m_aStripStarts[lod].push_back(start >= 0 && start < size && end < size ? list.data() + start : nullptr);
        }
        m_aTriangleCounts[lod] = triangles;
    }
    // The row pointers are taken after the inner vectors are filled, since a push could still move
    // their data.
    m_aLengthRows.assign(lods, nullptr);
    m_aStartRows.assign(lods, nullptr);
    for (size_t lod = 0; lod < lods; ++lod) {
        m_aLengthRows[lod] = m_aStripLengths[lod].data();
        m_aStartRows[lod] = m_aStripStarts[lod].data();
    }
}

void CIndexedGeometry::Transform(const float m[16])
{
    arbTransform t;
    std::copy(m, m + 16, &t.m_afData[0][0]);
    for (size_t i = 0; i + 2 < m_aPositions.size(); i += 3)
        t.TransformPoint(&m_aPositions[i], &m_aPositions[i]);
    // The rest positions must move too, or the next wind pass would put the vertices back where
    // they were before the transform.
    if (m_bKeepWind)
        for (size_t i = 0; i + 2 < m_aRestPositions.size(); i += 3)
            t.TransformPoint(&m_aRestPositions[i], &m_aRestPositions[i]);
}

void CIndexedGeometry::ExpandExtents(arbRegion& box) const
{
    // Before Finalize there are no tables and the box stays as it is. Afterwards only vertices
    // used by level 0 strips count towards it.
    if (m_aStripStarts.empty())
        return;
    const int32_t vertices = VertexCount();
    for (size_t k = 0; k < m_aStripStarts[0].size(); ++k) {
        const int32_t* indices = m_aStripStarts[0][k];
        if (!indices)
            continue;
        for (int32_t i = 0; i < m_aStripLengths[0][k]; ++i)
            if (indices[i] >= 0 && indices[i] < vertices)
                box.Extend(&m_aPositions[3 * static_cast<size_t>(indices[i])]);
    }
}

bool CIndexedGeometry::ComputeWindEffects(int32_t lod)
{
    // Does the work once until the flag is cleared again; the result tells the caller whether this
    // call did it.
    if (m_bWindCurrent)
        return false;
    const size_t vertices = static_cast<size_t>(VertexCount());
    m_aWindDone.assign(vertices, 0);
    if (lod >= 0 && lod < m_nNumLods) {
        const ArbVector<int32_t>& list = m_aIndexLists[static_cast<size_t>(lod)];
        for (const SStrip& strip : m_aStripLists[static_cast<size_t>(lod)]) {
            for (int64_t i = strip.m_nStart; i < static_cast<int64_t>(strip.m_nStart) + strip.m_nLength; ++i) {
                if (i < 0 || i >= static_cast<int64_t>(list.size()))
                    continue;
                const int32_t v = list[static_cast<size_t>(i)];
                const size_t x = static_cast<size_t>(v);
                // Strips share vertices, so the done mark saves blending one twice. The matrix
                // reads below need no check of their own, since each weight is pushed together
                // with its matrix.
                if (v < 0 || x >= vertices || m_aWindDone[x] || 3 * x + 2 >= m_aRestPositions.size() ||
                    x >= m_aWindWeights1.size() || x >= m_aWindWeights2.size())
                    continue;
                arbWindBlend(&m_aRestPositions[3 * x], WindMatrix(m_aWindMatrices1[x]), m_aWindWeights1[x],
                             WindMatrix(m_aWindMatrices2[x]), m_aWindWeights2[x], &m_aPositions[3 * x]);
                m_aWindDone[x] = 1;
            }
        }
    }
    m_bWindCurrent = true;
    return true;
}

// Releases the strip data and the tables but leaves the vertex streams. The level count keeps its
// value, so SetNumLodLevels has to run before the per-level methods are used again.
void CIndexedGeometry::FreeLodArrays()
{
    Free(m_aStripCounts);
    Free(m_aStripLengths);
    Free(m_aStripStarts);
    Free(m_aLengthRows);
    Free(m_aStartRows);
    Free(m_aStripLists);
    Free(m_aIndexLists);
    Free(m_aTriangleCounts);
}
