// Tree kit loading: LoadTree of a model with 64 branch levels and 256 leaf maps (from the test
// writer, tools/atf_writer.py) against decoding the same token stream with a plain loop (values
// read, curve numbers through strtof, no tables), in one run. Goal: within 5x. The kit's
// allocated bytes must be back at their start after each tree is destroyed.
//
// Tree growth: Compute of the writer's three-level broadleaf (branches, roots, leaves, branch and
// leaf levels of detail) against a plain loop writing as many ring vertices (position, normal,
// seven coordinate pairs, two weights, one sine and cosine each) into preallocated arrays, in one
// run. Goal: within 4x. The peak of kit memory while computing stays within 3x the bytes of the
// finished geometry (branch streams, strips and leaf levels).
//
// Tree saving: LoadTree then SaveTree of the writer's kitchen sink grown to about 1 MB (every
// supplemental section; 2,000 mesh vertices, 500 collision objects, 64 leaf and 64 frond map
// sets, 256 branch levels, 1,024 leaf maps) against copying the same token stream through a plain
// decode-and-encode loop (each value read and appended to a new buffer, curve numbers through
// strtof and "%g"; a second copy passes the curve texts through as they stand), in one run.
// Goal: within 3x. The saved bytes equal the file's, and the kit's
// allocated bytes are back at their start after each tree.
//
// Wind: CArboraWind::Update with 6 wind matrices and 8 leaf angles plus SetTreeWindMatrices into
// the kit's table, against a plain loop computing the same sines, two axis rotations and one 4x4
// product per matrix with the standard library and copying the matrices, in one run. Goal: within
// 1.5x. No kit allocation per update (counted through the application allocator).
//
// Camera-facing leaves: after a camera change, the update of four leaf levels of 2,000 leaves
// each (two leaf maps, three rocking groups: one rotation per cluster) against turning every
// leaf's four corners with a plain 3x3 product, in one run. Goal: at least 10x faster.
// bench-libs: vy7_treekit
#include "treekit/arb_engine.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_leaf_geometry.h"
#include "treekit/arb_wind.h"
#include "treekit/arbora.h"
#include "treekit/arbora_wind_model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> Written(const char* option)
{
    const std::string path = "/tmp/bench_treekit_" + std::to_string(getpid()) + ".atf";
    const std::string command = std::string("python3 ") + VY7_SOURCE_DIR + "/tools/atf_writer.py " + option + " " + path;
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), (std::istreambuf_iterator<char>()));
    std::remove(path.c_str());
    return bytes;
}

std::vector<unsigned char> BigModel()
{
    static const std::vector<unsigned char> bytes = Written("--bench");
    return bytes;
}

std::vector<unsigned char> KitchenSink()
{
    static const std::vector<unsigned char> bytes = Written("--kitchen-sink-big");
    return bytes;
}

std::vector<unsigned char> Broadleaf()
{
    static const std::vector<unsigned char> bytes = Written("--broadleaf");
    return bytes;
}

// Kit memory through the application's allocator, with its peak.
class PeakAllocator : public CArboraAllocator {
public:
    void* Alloc(size_t size, size_t alignment) override
    {
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment + alignment);
        if (!block)
            return nullptr;
        *static_cast<size_t*>(block) = size;
        held += static_cast<int64_t>(size);
        peak = std::max(peak, held);
        ++blocks;
        return static_cast<char*>(block) + alignment;
    }
    void Free(void* block) override
    {
        // Every kit block is aligned to 16.
        char* start = static_cast<char*>(block) - 16;
        held -= static_cast<int64_t>(*reinterpret_cast<size_t*>(start));
        std::free(start);
    }
    int64_t held = 0;
    int64_t peak = 0;
    int64_t blocks = 0;
};

template <class V>
int64_t Bytes(const V& v)
{
    return static_cast<int64_t>(v.size() * sizeof(typename V::value_type));
}

// The bytes of what a computed tree hands on: branch streams, strips and leaf levels.
int64_t GeometryBytes(const CArboraRT& tree)
{
    const CTreeEngine& e = *tree.GetTreeEngine();
    const CIndexedGeometry& g = *e.m_pBranchGeometry;
    int64_t bytes = Bytes(g.m_aPositions) + Bytes(g.m_aNormals) + Bytes(g.m_aBinormals) + Bytes(g.m_aTangents) +
                    Bytes(g.m_aColors) + Bytes(g.m_aLodFade) + Bytes(g.m_aWindWeights1) + Bytes(g.m_aWindWeights2) +
                    Bytes(g.m_aWindMatrices1) + Bytes(g.m_aWindMatrices2);
    for (const auto& layer : g.m_aTexCoords)
        bytes += Bytes(layer);
    for (const auto& list : g.m_aIndexLists)
        bytes += Bytes(list);
    for (const auto& level : e.m_aLeafLods)
        bytes += Bytes(level);
    return bytes;
}

// What follows each token of the main block.
enum Kind { None, Int, Float, Bool, String, Vector, Curve, Skip4, MapList };

Kind KindOf(int32_t token)
{
    if (token >= 6000 && token <= 6007)
        return Curve;
    switch (token) {
    case 1000: return String;
    case 2000: case 4003: return String;
    case 2001: case 2003: case 2006: case 2007: case 3000: case 3002: case 3004: case 3005: case 3007:
    case 3010: case 4002: case 4007: case 5005: case 6010: case 6011: case 6012: case 6013: case 6014:
        return Float;
    case 2002: case 3003: case 3006: case 3009: case 4000: case 5006: case 6015: case 6016: return Bool;
    case 2004: case 2005: case 3001: case 3008: case 1014: case 6008: case 6009: return Int;
    case 4001: case 4004: case 4005: case 4006: case 5000: case 5001: case 5002: case 5003: case 5004:
        return Vector;
    case 6017: return Curve;
    case 1009: return MapList;
    default: return None;
    }
}

struct PlainReader {
    const unsigned char* p;
    const unsigned char* end;
    int32_t Int()
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
};

// Decodes the main block with no validation beyond the end of the data; answers a checksum.
float PlainDecode(const std::vector<unsigned char>& bytes)
{
    PlainReader r{bytes.data(), bytes.data() + bytes.size()};
    float sum = 0.0f;
    std::string text;
    while (r.p + 4 <= r.end) {
        const int32_t token = r.Int();
        if (token == 1001)
            break;
        switch (KindOf(token)) {
        case Int: sum += static_cast<float>(r.Int()); break;
        case Float: {
            float f;
            std::memcpy(&f, r.p, 4);
            r.p += 4;
            sum += f;
            break;
        }
        case Bool: sum += *r.p++; break;
        case Vector: r.p += 12; break;
        case MapList: r.p += 4; sum += static_cast<float>(r.Int()); break;
        case String:
        case Curve: {
            const int32_t n = r.Int();
            text.assign(reinterpret_cast<const char*>(r.p), static_cast<size_t>(n));
            r.p += n;
            if (KindOf(token) == Curve) {
                // Every number of the curve text.
                const char* s = text.c_str();
                while (*s) {
                    char* next = nullptr;
                    const float v = std::strtof(s, &next);
                    if (next == s) {
                        ++s;
                        continue;
                    }
                    sum += v;
                    s = next;
                }
            }
            break;
        }
        default: break;
        }
    }
    return sum;
}

void LoadTree(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = BigModel();
    const int64_t before = CArboraRT::GetAllocatedBytes();
    for (auto _ : state) {
        CArboraRT tree;
        if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())))
            state.SkipWithError(CArboraRT::GetCurrentError());
        benchmark::DoNotOptimize(&tree);
    }
    if (CArboraRT::GetAllocatedBytes() != before)
        state.SkipWithError("kit memory not back at its start after the trees were destroyed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void PlainLoop(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = BigModel();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainDecode(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Compute(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = Broadleaf();
    // One computation through a counting allocator for the memory figures.
    int64_t vertices = 0, peak = 0, finished = 0, blocks = 0;
    {
        PeakAllocator allocator;
        CArboraRT::SetAllocator(&allocator);
        {
            CArboraRT tree;
            if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())))
                state.SkipWithError(CArboraRT::GetCurrentError());
            const int64_t start = allocator.held;
            allocator.peak = start;
            allocator.blocks = 0;
            if (!tree.Compute())
                state.SkipWithError(CArboraRT::GetCurrentError());
            vertices = tree.GetTreeEngine()->m_pBranchGeometry->VertexCount();
            peak = allocator.peak - start;
            blocks = allocator.blocks;
            finished = GeometryBytes(tree);
        }
        if (allocator.held != 0)
            state.SkipWithError("kit memory not back at its start after the tree was destroyed");
        CArboraRT::SetAllocator(nullptr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            CArboraRT tree;
            tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
            state.ResumeTiming();
            if (!tree.Compute())
                state.SkipWithError(CArboraRT::GetCurrentError());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["geometry_bytes"] = static_cast<double>(finished);
    state.counters["allocations"] = static_cast<double>(blocks);
    state.counters["peak_over_geometry"] = finished ? static_cast<double>(peak) / static_cast<double>(finished) : 0.0;
    if (peak > 3 * finished)
        state.SkipWithError("peak kit memory while computing above 3x the finished geometry");
}

// As many ring vertices as Compute makes, each with its position, normal, seven coordinate pairs,
// two weights and one sine and cosine, into arrays made beforehand.
void PlainRingLoop(benchmark::State& state)
{
    CArboraRT tree;
    const std::vector<unsigned char> bytes = Broadleaf();
    if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())) || !tree.Compute())
        state.SkipWithError(CArboraRT::GetCurrentError());
    const size_t n = static_cast<size_t>(tree.GetTreeEngine()->m_pBranchGeometry->VertexCount());
    std::vector<float> positions(3 * n), normals(3 * n), coords(14 * n), weights(2 * n);
    for (auto _ : state) {
        float a = 0.0f;
        for (size_t v = 0; v < n; ++v, a += 0.125f) {
            const float c = std::cos(a), s = std::sin(a);
            positions[3 * v] = c;
            positions[3 * v + 1] = s;
            positions[3 * v + 2] = a;
            normals[3 * v] = c;
            normals[3 * v + 1] = s;
            normals[3 * v + 2] = 0.0f;
            for (int k = 0; k < 7; ++k) {
                coords[14 * v + 2 * k] = a;
                coords[14 * v + 2 * k + 1] = c;
            }
            weights[2 * v] = s;
            weights[2 * v + 1] = c;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(coords.data());
        benchmark::DoNotOptimize(weights.data());
    }
    state.counters["vertices"] = static_cast<double>(n);
}

// What follows each token of any section of the kitchen sink.
enum SinkKind { SNone, SInt, SFloat, SBool, SString, SCurve, SVector, SFloat2, SFloat8, SFloatSets, SObject, SMapList };

SinkKind SinkKindOf(int32_t token)
{
    if ((token >= 6000 && token <= 6007) || token == 6017)
        return SCurve;
    switch (token) {
    case 26013: case 26014: case 26018: case 26019: case 26020: case 26022: return SCurve;
    case 1000: case 2000: case 4003: case 10005: case 18005: case 19002: case 20002: case 60006: case 71003:
    case 70002: case 70003: case 70004: case 70005: case 70006: case 70007: case 70008:
        return SString;
    case 1014: case 2004: case 2005: case 3001: case 3008: case 6008: case 6009: case 9002: case 9007: case 9011:
    case 11002: case 16003: case 16013: case 26008: case 26012: case 27004: case 28004: case 29002: case 40002:
    case 60007: case 60008: case 71001: case 71004: case 71012: case 71013: case 72003: case 75002: case 75003:
        return SInt;
    case 2002: case 3003: case 3006: case 3009: case 4000: case 5006: case 6015: case 6016: case 15002: case 22000:
    case 26009: case 26023: case 27002: case 28002: case 50006: case 50007: case 50009: case 50011: case 50012:
    case 50018: case 72001: case 75004:
        return SBool;
    case 4001: case 4004: case 4005: case 4006: case 5000: case 5001: case 5002: case 5003: case 5004: case 18002:
    case 18003: case 18004: case 71006: case 71007: case 71008: case 71009:
        return SVector;
    case 71010: return SFloat2;
    case 20005: return SFloat8;
    case 10002: case 10003: case 10004: return SFloatSets;
    case 12002: case 12003: case 12004: return SObject;
    case 1009: return SMapList;
    case 2001: case 2003: case 2006: case 2007: case 3000: case 3002: case 3004: case 3005: case 3007: case 3010:
    case 4002: case 4007: case 5005: case 6010: case 6011: case 6012: case 6013: case 6014: case 9003: case 9004:
    case 9008: case 9009: case 9010: case 9012: case 9013: case 9014: case 15003: case 16014: case 21000: case 21001:
    case 26004: case 26005: case 26006: case 26007: case 26010: case 26011: case 26015: case 26016: case 26017:
    case 26021: case 27003: case 27005: case 27006: case 28003: case 40003: case 40004: case 40005: case 50004:
    case 50005: case 50008: case 50010: case 50013: case 50014: case 50015: case 50016: case 50017: case 72005:
    case 72006: case 73004: case 73005: case 73006: case 74002: case 75005:
        return SFloat;
    default:
        if ((token >= 16002 && token <= 16012) || (token >= 30002 && token <= 30009))
            return SFloat;
        return SNone;
    }
}

// The plain copy: every value decoded and appended to a new buffer as it was read; curve texts
// decoded number by number, or (decodeCurves false) copied as they stand.
size_t PlainCopy(const std::vector<unsigned char>& bytes, bool decodeCurves)
{
    std::vector<unsigned char> out;
    const unsigned char* p = bytes.data();
    const unsigned char* end = p + bytes.size();
    auto readInt = [&] {
        int32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    };
    auto readFloat = [&] {
        float v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    };
    auto put = [&](const void* data, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        out.insert(out.end(), b, b + n);
    };
    auto putInt = [&](int32_t v) { put(&v, 4); };
    auto putFloat = [&](float v) { put(&v, 4); };
    auto floats = [&](int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            putFloat(readFloat());
    };
    std::string text, encoded;
    char number[32];
    while (p + 4 <= end) {
        const int32_t token = readInt();
        putInt(token);
        switch (SinkKindOf(token)) {
        case SInt: putInt(readInt()); break;
        case SFloat: floats(1); break;
        case SBool: put(p++, 1); break;
        case SVector: floats(3); break;
        case SFloat2: floats(2); break;
        case SFloat8: floats(8); break;
        case SFloatSets: {
            const int32_t n = readInt();
            putInt(n);
            floats(8 * static_cast<int64_t>(std::max(n, 0)));
            break;
        }
        case SObject: floats(3 + token - 12001); break;
        case SMapList: putInt(readInt()); putInt(readInt()); break;
        case SString: {
            const int32_t n = readInt();
            text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
            putInt(n);
            put(text.data(), text.size());
            break;
        }
        case SCurve: {
            const int32_t n = readInt();
            text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
            if (!decodeCurves) {
                putInt(n);
                put(text.data(), text.size());
                break;
            }
            // Every number of the curve text decoded and written again.
            encoded.clear();
            const char* s = text.c_str();
            while (*s) {
                char* next = nullptr;
                const float v = std::strtof(s, &next);
                if (next == s) {
                    encoded.push_back(*s++);
                    continue;
                }
                std::snprintf(number, sizeof number, "%g", static_cast<double>(v));
                encoded += number;
                s = next;
            }
            putInt(static_cast<int32_t>(encoded.size()));
            put(encoded.data(), encoded.size());
            break;
        }
        case SNone: break;
        }
    }
    return out.size();
}

void LoadAndSaveTree(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = KitchenSink();
    const int64_t before = CArboraRT::GetAllocatedBytes();
    {
        CArboraRT tree;
        int32_t length = 0;
        unsigned char* saved = tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())) ? tree.SaveTree(length) : nullptr;
        if (!saved || std::vector<unsigned char>(saved, saved + length) != bytes)
            state.SkipWithError("the kitchen sink does not save back to its bytes");
        arbFreeArray(saved);
    }
    for (auto _ : state) {
        CArboraRT tree;
        if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())))
            state.SkipWithError(CArboraRT::GetCurrentError());
        int32_t length = 0;
        unsigned char* saved = tree.SaveTree(length);
        benchmark::DoNotOptimize(saved);
        arbFreeArray(saved);
    }
    if (CArboraRT::GetAllocatedBytes() != before)
        state.SkipWithError("kit memory not back at its start after the trees were destroyed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void PlainCopyLoop(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = KitchenSink();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainCopy(bytes, true));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The same copy with the curve texts passed through undecoded: the floor of any copy.
void PlainCopyCurvesAsText(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = KitchenSink();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainCopy(bytes, false));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void WindUpdate(benchmark::State& state)
{
    PeakAllocator allocator;
    CArboraRT::SetAllocator(&allocator);
    {
        CArboraRT::SetNumWindMatrices(6);
        CArboraRT tree;
        CArboraWind wind;
        wind.SetMaxBendAngle(15.0f);
        wind.SetGusting(0.1f, 0.4f, 0.5f, 1.0f, 3.0f);
        wind.SetStrengthAndDirection(0.4f, 1.0f, 0.5f, 0.0f);
        float t = 0.0f;
        wind.Update(t, true, false, 0.0f, 0.0f, 0.0f);
        const int64_t blocks = allocator.blocks;
        for (auto _ : state) {
            t += 0.016f;
            wind.Update(t, true, false, 0.0f, 0.0f, 0.0f);
            wind.SetTreeWindMatrices();
            benchmark::DoNotOptimize(wind.GetWindMatrix(5));
        }
        state.counters["allocations_per_update"] =
            static_cast<double>(allocator.blocks - blocks) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
        if (allocator.blocks != blocks)
            state.SkipWithError("Update allocated");
    }
    // The table went with the tree, through this allocator.
    CArboraRT::SetAllocator(nullptr);
}

// R about the horizontal unit axis (x, y, 0), as a 4x4 row-major matrix.
void PlainAxisRotation(float degrees, float x, float y, float m[16])
{
    const float a = degrees / 57.29578f, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    const float r[16] = {x * x * t + c, x * y * t, -y * s, 0, x * y * t, y * y * t + c, x * s, 0,
                         y * s, -x * s, c, 0, 0, 0, 0, 1};
    std::memcpy(m, r, sizeof r);
}

void PlainWindLoop(benchmark::State& state)
{
    constexpr int kMatrices = 6, kAngles = 8;
    float angles[4][kAngles] = {}, phase[4] = {}, table[kMatrices][16], out[kMatrices][16];
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (int k = 0; k < 4; ++k) {
            phase[k] += 0.2f * 0.016f;
            const int n = k < 2 ? kMatrices : kAngles;
            for (int i = 0; i < n; ++i)
                angles[k][i] = std::sin(static_cast<float>(i) + phase[k]) * 6.0f;
        }
        const float theta = std::atan2(0.894f, 0.447f), ca = std::cos(theta), sa = std::sin(theta);
        for (int i = 0; i < kMatrices; ++i) {
            float a[16], b[16];
            PlainAxisRotation(angles[1][i] + 6.0f, -ca, sa, a);
            PlainAxisRotation(angles[0][i], -sa, -ca, b);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    table[i][4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                                          a[4 * r + 3] * b[12 + c];
        }
        std::memcpy(out, table, sizeof table);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(angles);
    }
}

constexpr int kLeafLevels = 4;
constexpr int kLeavesPerLevel = 2000;

// The broadleaf's two leaf maps and three rocking groups, with 2,000 leaves in every level.
struct LeafLevels {
    LeafLevels()
    {
        SArbLeafInfo& info = engine.m_cLeafInfo;
        info.m_aMaps.resize(2);
        info.m_aMaps[0].m_afSize[0] = info.m_aMaps[0].m_afSize[1] = 1.0f;
        info.m_aMaps[1].m_afSize[0] = info.m_aMaps[1].m_afSize[1] = 1.0f;
        info.m_nRockingGroups = 3;
        info.m_nLodLevels = kLeafLevels;
        info.BuildTables(2);
        engine.m_aLeafLods.resize(kLeafLevels);
        for (int level = 0; level < kLeafLevels; ++level)
            for (int k = 0; k < kLeavesPerLevel; ++k) {
                CBillboardLeaf leaf;
                leaf.m_nTextureSlot = static_cast<uint8_t>(k % 4);
                leaf.m_nRockingGroup = static_cast<uint8_t>(k % 3);
                leaf.m_afPosition[0] = static_cast<float>(k % 37);
                leaf.m_afPosition[1] = static_cast<float>(k % 23);
                leaf.m_afPosition[2] = static_cast<float>(k % 41);
                engine.m_aLeafLods[static_cast<size_t>(level)].push_back(leaf);
            }
        wind.m_anMethods[2] = 2;
        leaves.Build(engine, 0.5f);
    }
    CIndexedGeometry branches{0, nullptr};
    CTreeEngine engine{&branches};
    CWindEngine wind;
    CLeafGeometry leaves{&wind};
};

void CameraFacingLeaves(benchmark::State& state)
{
    LeafLevels l;
    SGeometry::SLeaf out[kLeafLevels];
    float azimuth = 0.0f;
    for (auto _ : state) {
        azimuth += 1.0f;
        l.leaves.Invalidate();
        for (int level = 0; level < kLeafLevels; ++level)
            l.leaves.UpdateLod(out[level], level, azimuth, -20.0f, 0.5f);
        benchmark::DoNotOptimize(out);
    }
    state.counters["leaves"] = kLeafLevels * kLeavesPerLevel;
}

void PlainLeafCornerLoop(benchmark::State& state)
{
    std::vector<float> corners(static_cast<size_t>(kLeafLevels) * kLeavesPerLevel * 12);
    const float card[4][3] = {{0, 0.5f, 1}, {0, -0.5f, 1}, {0, -0.5f, 0}, {0, 0.5f, 0}};
    float azimuth = 0.0f;
    for (auto _ : state) {
        azimuth += 1.0f;
        const float a = azimuth / 57.29578f, p = -20.0f / 57.29578f;
        const float ca = std::cos(a), sa = std::sin(a), cp = std::cos(p), sp = std::sin(p);
        const float m[9] = {ca * cp, sa * cp, -sp, -sa, ca, 0.0f, ca * sp, sa * sp, cp};
        float* out = corners.data();
        for (int leaf = 0; leaf < kLeafLevels * kLeavesPerLevel; ++leaf)
            for (const auto& v : card) {
                for (int c = 0; c < 3; ++c)
                    out[c] = v[0] * m[c] + v[1] * m[3 + c] + v[2] * m[6 + c];
                out += 3;
            }
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["leaves"] = kLeafLevels * kLeavesPerLevel;
}

} // namespace

BENCHMARK(CameraFacingLeaves);
BENCHMARK(PlainLeafCornerLoop);
BENCHMARK(WindUpdate);
BENCHMARK(PlainWindLoop);
BENCHMARK(LoadAndSaveTree);
BENCHMARK(PlainCopyLoop);
BENCHMARK(PlainCopyCurvesAsText);
BENCHMARK(Compute);
BENCHMARK(PlainRingLoop);
BENCHMARK(LoadTree);
BENCHMARK(PlainLoop);
