// Tree kit loading: LoadTree of a model with 64 branch levels and 256 leaf maps (from the test
// writer, tools/atf_writer.py) against decoding the same token stream with a plain loop (values
// read, curve numbers through strtof, no tables), in one run. Goal: within 5x. The kit's
// allocated bytes must be back at their start after each tree is destroyed.
//
// Tree growth: Compute of the writer's three-level broadleaf (branches, roots, leaves, branch and
// leaf levels of detail) against the same growth written as plain code (PlainGrowth: the same
// draws, curve look-ups, rotations, rings, normals, children, leaves with their spacing scan,
// strips and bounds, into arrays made beforehand; it must make as many vertices and leaves), in
// one run. Goal: within 4x. The ring loop beside it only writes as many ring vertices (position,
// normal, seven coordinate pairs, two weights, one sine and cosine each): it leaves out the
// growth itself, so it is shown for reference, unjudged. The peak of kit memory while computing
// stays within 3x the bytes of the finished geometry (branch streams, strips and leaf levels).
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

// Runs the writer script with the given option, reads the file it leaves and deletes it. The
// process id in the path keeps two runs at the same time apart; calls within one run share the
// path, which works because the file is gone before the next call writes it.
std::vector<unsigned char> Written(const char* option)
{
    const std::string path = "/tmp/bench_treekit_" + std::to_string(getpid()) + ".atf";
    const std::string command = std::string("python3 ") + VY7_SOURCE_DIR + "/tools/atf_writer.py " + option + " " + path;
    // A non-zero exit status ends the program, because the benchmarks have nothing to measure
    // without the model.
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::ifstream in(path, std::ios::binary);
    // The parentheses around the second iterator are needed: without them the line would declare a
    // function named bytes.
    std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), (std::istreambuf_iterator<char>()));
    std::remove(path.c_str());
    return bytes;
}

// The static makes the script run on the first call alone; later calls return a copy of the bytes
// already in memory, so writing the file doesn't reach a timed loop.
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
    // Puts the requested size in front of the block, so that Free can subtract it from held
    // without being told. The caller gets the address one alignment unit past the start, which
    // keeps the block itself aligned.
    void* Alloc(size_t size, size_t alignment) override
    {
        // The size is rounded up to a multiple of the alignment, as aligned_alloc asks, plus one
        // unit for the stored size. For 20 bytes aligned to 16 that is 32 + 16 = 48 bytes.
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment + alignment);
        if (!block)
            return nullptr;
        *static_cast<size_t*>(block) = size;
        // Counts the bytes asked for, without the padding and the stored size, so the figures can
        // be compared with sizes of arrays.
        held += static_cast<int64_t>(size);
        peak = std::max(peak, held);
        ++blocks;
        return static_cast<char*>(block) + alignment;
    }
    // Steps back from the caller's address to the start of the allocation, so it depends on Alloc
    // having been called with an alignment of 16: with another one, the size would be read from
    // the wrong place.
    void Free(void* block) override
    {
        // Every kit block is aligned to 16.
        char* start = static_cast<char*>(block) - 16;
        held -= static_cast<int64_t>(*reinterpret_cast<size_t*>(start));
        std::free(start);
    }
    // Bytes handed out and not yet freed; Compute expects 0 here once its tree is destroyed.
    int64_t held = 0;
    // The highest held has been. A caller that wants the peak of one phase sets it to held at the
    // start of that phase.
    int64_t peak = 0;
    // Allocations made so far; Free doesn't lower it, so a difference of zero between two readings
    // means nothing was allocated in between.
    int64_t blocks = 0;
};

// Counts the elements in use and leaves out spare capacity.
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
    // The texture coordinates and index lists are arrays of arrays, so their inner arrays are
    // added one by one.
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

// The token alone decides how many bytes follow it, so a token listed under the wrong kind would
// make the reader take payload bytes for tokens from there on.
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
    // A token not listed counts as having no payload: the next four bytes are read as another
    // token.
    default: return None;
    }
}

// A cursor over the bytes. Int moves it by four without looking at end, so the caller does the
// bounds check.
struct PlainReader {
    const unsigned char* p;
    const unsigned char* end;
    int32_t Int()
    {
        int32_t v;
        // Copied with memcpy because one-byte flags and texts of free length come in between, so a
        // value can start at an address that isn't a multiple of four.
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
    // Declared outside the loop so that its storage is reused from one text to the next.
    std::string text;
    while (r.p + 4 <= r.end) {
        const int32_t token = r.Int();
        // Reading stops at token 1001, which closes the main block; bytes after it aren't looked
        // at.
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
        // The three floats are stepped over and don't enter the sum.
        case Vector: r.p += 12; break;
        // Two integers follow: the first is skipped and the second is added.
        case MapList: r.p += 4; sum += static_cast<float>(r.Int()); break;
        case String:
        case Curve: {
            const int32_t n = r.Int();
            // The text in the stream has no closing zero, and strtof needs one, so it is copied
            // into a string first.
            text.assign(reinterpret_cast<const char*>(r.p), static_cast<size_t>(n));
            r.p += n;
            if (KindOf(token) == Curve) {
                // Every number of the curve text.
                const char* s = text.c_str();
                while (*s) {
                    char* next = nullptr;
                    const float v = std::strtof(s, &next);
                    // strtof leaves next at s when no number starts there; stepping one character
                    // on keeps the loop moving. In "1.5,2" it reads 1.5, steps over the comma and
                    // reads 2.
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
    // The sum depends on the values read, so the compiler can't drop the decoding as unused work.
    return sum;
}

void LoadTree(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = BigModel();
    // Taken before the first tree exists, so the comparison after the loop shows whether all trees
    // together gave back what they took.
    const int64_t before = CArboraRT::GetAllocatedBytes();
    // The tree is local to the loop body, so its destruction is part of the measured time as well
    // as its loading.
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

// Decodes the same bytes as LoadTree and reports them the same way, so the two rates can be
// divided directly.
void PlainLoop(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = BigModel();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainDecode(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Works in two parts: one untimed computation through PeakAllocator gives the memory figures, then
// the timed loop runs after the allocator has been reset, so counting doesn't slow the measured
// time.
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
            // What the loaded tree already holds is taken as the zero line, so that peak tells
            // what Compute adds on top.
            const int64_t start = allocator.held;
            allocator.peak = start;
            allocator.blocks = 0;
            if (!tree.Compute())
                state.SkipWithError(CArboraRT::GetCurrentError());
            vertices = tree.GetTreeEngine()->m_pBranchGeometry->VertexCount();
            peak = allocator.peak - start;
            blocks = allocator.blocks;
            // Read while the tree is alive, as the arrays go with it at the end of this block.
            finished = GeometryBytes(tree);
        }
        // The inner block has ended, so the tree is destroyed and its memory must have come back
        // through the same allocator. That has to happen before SetAllocator(nullptr), or Free
        // would run on blocks with another layout.
        if (allocator.held != 0)
            state.SkipWithError("kit memory not back at its start after the tree was destroyed");
        CArboraRT::SetAllocator(nullptr);
    }
    for (auto _ : state) {
        // Loading is left out of the time; the clock runs for the call of Compute alone.
        state.PauseTiming();
        {
            CArboraRT tree;
            tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
            state.ResumeTiming();
            if (!tree.Compute())
                state.SkipWithError(CArboraRT::GetCurrentError());
            // Paused before the closing brace, so that destroying the tree isn't counted either.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["geometry_bytes"] = static_cast<double>(finished);
    state.counters["allocations"] = static_cast<double>(blocks);
    // Guards the division when Compute failed and left no geometry.
    state.counters["peak_over_geometry"] = finished ? static_cast<double>(peak) / static_cast<double>(finished) : 0.0;
    // A finished geometry of 2 MB allows a peak of up to 6 MB over the loaded tree.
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
    // The vertex count comes from a real computation, so this loop writes as many vertices as
    // Compute does.
    const size_t n = static_cast<size_t>(tree.GetTreeEngine()->m_pBranchGeometry->VertexCount());
    // Allocated before the loop, so the timed part has no allocation in it.
    std::vector<float> positions(3 * n), normals(3 * n), coords(14 * n), weights(2 * n);
    for (auto _ : state) {
        float a = 0.0f;
        // The angle moves on with each vertex, so the sine and cosine can't be computed once and
        // reused.
        for (size_t v = 0; v < n; ++v, a += 0.125f) {
            const float c = std::cos(a), s = std::sin(a);
            positions[3 * v] = c;
            positions[3 * v + 1] = s;
            positions[3 * v + 2] = a;
            normals[3 * v] = c;
            normals[3 * v + 1] = s;
            normals[3 * v + 2] = 0.0f;
            // The seven pairs of a vertex lie together: pair 3 of vertex 2 is at 14 * 2 + 2 * 3 =
            // 34 and 35.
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

// ---- Tree growth in plain code ----------------------------------------------------------------
// The same growth as Compute, written plainly for this one model: the branch walk with its draws,
// curve look-ups, frame rotations, flares, gravity, floor and wind weights; every ring vertex with
// its seven coordinate pairs, tangent, binormal, roughness and position; the normal pass; the
// children and the leaves (slot, spacing scan, brightness, rocking, facing, colour); the branch
// levels of detail with their strips joined per level; and the bounds. Inputs are the loaded
// tree's level descriptions and curves (each curve's table made beforehand); outputs go into
// arrays made beforehand. No checks, no kit memory, no fronds (the model has none), and neither
// the leaf level reduction nor the leaf cards, which Compute also makes.
namespace plain {

constexpr float kPi = 3.14159265f;
// Degrees in one radian. The model's angles are in degrees, and the rotation helpers divide by
// this before calling sin and cos.
constexpr float kDegrees = 57.29578f;

// A multiplicative generator modulo 2147483647 whose output goes through a table of 128 earlier
// values, which breaks up the link between neighbouring draws. The tree's shape follows from the
// exact sequence, so the arithmetic must stay as it is, down to the float rounding.
struct Random {
    int32_t x = 1;
    float table[128] = {};
    // Computes 16807 * v modulo 2147483647 without leaving 32 bits, by splitting v at 127773. For
    // v = 127773, hi is 1 and lo is 0, so y is -2836 and the result 2147480811, the same as the
    // full product.
    static int32_t Step(int32_t v)
    {
        const int32_t hi = v / 127773, lo = v % 127773;
        int32_t y = 16807 * lo - 2836 * hi;
        return y <= 0 ? y + 2147483647 : y;
    }
    // The factor is 2 to the power -31, which brings v into 0 to 1. The largest values round up to
    // exactly 1.0 as floats.
    static float Scale(int32_t v) { return static_cast<float>(v) * 4.656612873077393e-10f; }
    // Seeds below 2 all become 1 and so give the same sequence. A zero must not get in: Step would
    // turn it into 2147483647 and stay there for good.
    void Seed(int32_t n)
    {
        x = n > 1 ? n : 1;
        for (float& e : table)
            e = Scale(x = Step(x));
    }
    // Takes two steps for one draw: the first picks a table entry, whose old value is returned,
    // and the second refills that entry.
    float Next()
    {
        const int32_t x1 = Step(x);
        // The limit of 127 is needed because Scale can return 1.0, which would give index 128, one
        // past the table.
        const int i = std::min(static_cast<int>(Scale(x1) * 128.0f), 127);
        const float r = table[i];
        x = Step(x1);
        table[i] = Scale(x);
        return r;
    }
    // Uses up one draw even when a equals b, so a variance of zero doesn't shift the numbers that
    // follow.
    float Uniform(float a, float b) { return Next() * (b - a) + a; }
};

// A curve turned into 500 heights, so that growth looks values up instead of solving the spline. C
// gives the height, E puts it in the range min to max, V adds a random variance and J gives a
// random offset alone.
struct Curve {
    float min = 0.0f, max = 1.0f, variance = 0.0f;
    float y[500] = {};
    void From(const arbBezierSpline& c)
    {
        min = c.m_fMin;
        max = c.m_fMax;
        variance = c.m_fVariance;
        const int n = c.m_nNumPoints;
        // With fewer than two points the table stays at zero, so C answers 0 and E answers min for
        // any x.
        if (n < 2)
            return;
        // The table as the curve's text defines it: samples along the segments, then one entry
        // per 1/500 of x.
        std::vector<arbVec2> samples;
        const arbVec2* k = c.Controls();
        // Spreads 499 steps over all segments together. With three points there are two segments
        // and the step is 2 / 499, about 250 samples in each.
        const float step = static_cast<float>(n - 1) / 499.0f;
        float t = 0.0f;
        for (int seg = 0; seg < n - 1 && samples.size() < 500; ++seg) {
            for (; t < 1.0f && samples.size() < 500; t += step) {
                // Four control points make a segment, and the last one is also the first of the
                // next, hence the stride of three.
                const arbVec2* p = k + 3 * seg;
                auto lerp = [](float a, float b, float f) { return (b - a) * f + a; };
                arbVec2 s;
                // The Bezier point by repeated interpolation: four heights give three, then two,
                // then one. The lines for x do the same.
                const float ay = lerp(p[0].y, p[1].y, t), by = lerp(p[1].y, p[2].y, t), cy = lerp(p[2].y, p[3].y, t);
                s.y = lerp(lerp(ay, by, t), lerp(by, cy, t), t);
                const float ax = lerp(p[0].x, p[1].x, t), bx = lerp(p[1].x, p[2].x, t), cx = lerp(p[2].x, p[3].x, t);
                s.x = lerp(lerp(ax, bx, t), lerp(bx, cx, t), t);
                samples.push_back(s);
            }
            // Carries the overshoot into the next segment, so the samples stay evenly spaced in t
            // across the joint. If t stops at 1.003, the next segment starts at 0.003.
            t -= 1.0f;
        }
        // Rounding of t can leave the list short; the curve's last point then closes it.
        if (samples.size() < 500)
            samples.push_back(c.Points()[n - 1]);
        // Both ends are taken from the points themselves, so they are exact whatever the sampling
        // gave; the loop below fills entries 1 to 498.
        y[0] = c.Points()[0].y;
        y[499] = c.Points()[n - 1].y;
        size_t found = 0;
        for (int i = 1; i < 499; ++i) {
            const float xi = static_cast<float>(i) / 500.0f;
            // xi rises with i, so the search goes on from the last hit instead of the beginning.
            size_t s = found;
            while (s + 1 < samples.size() && !(samples[s].x <= xi && xi < samples[s + 1].x))
                ++s;
            // No pair of samples encloses xi, so the last height is used. found keeps its old
            // place, and the next entry searches from there again.
            if (s + 1 >= samples.size()) {
                y[i] = samples.back().y;
                continue;
            }
            found = s;
            const float f = (xi - samples[s].x) / (samples[s + 1].x - samples[s].x);
            y[i] = samples[s].y + f * (samples[s + 1].y - samples[s].y);
        }
    }
    float C(float x) const
    {
        // Written as a negated comparison so that a NaN becomes 0 as well and can't turn into a
        // wild index.
        x = !(x >= 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
        const int k = static_cast<int>(x * 499.0f);
        float c = y[k];
        // Index 499 is reached at x = 1 and has no right neighbour. Elsewhere the value is
        // interpolated: x = 0.5 gives 249.5, so halfway between y[249] and y[250].
        if (k != 499)
            c += ((x - static_cast<float>(k) * 0.002004008f) / 0.002004008f) * (y[k + 1] - y[k]);
        return c;
    }
    float E(float x) const { return min + (max - min) * C(x); }
    // The draw comes first and is made whether scaled or not, so the flag changes the size of the
    // variation but not the sequence. Scaled makes the variation shrink where the curve is low.
    float V(float x, bool scaled, Random& r) const
    {
        float d = r.Uniform(-variance, variance);
        if (scaled)
            d *= C(x);
        return E(x) + d;
    }
    float J(float x, Random& r) const
    {
        // Takes the nearest entry without interpolation: x = 0.5 gives 249.5 + 0.5, so y[250]. The
        // result is an offset around zero, in which min and max play no part.
        const float c0 = y[static_cast<int>((!(x >= 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x)) * 499.0f + 0.5f)];
        return r.Uniform(-variance * c0, variance * c0);
    }
};

// One branch level with its curves as tables. info points into the loaded tree, which must
// therefore outlive this object.
struct Level {
    const SArbBranchInfo* info = nullptr;
    // As GrowBranch uses them: curve 0 gives the bend jitter, 1 the strength of gravity, 2 and 3
    // multiply to the flexibility, 4 the length, 5 and 6 multiply to the radius, and 7 the start
    // angle.
    Curve curve[8], gravity, sides, smoothing, roughness, density, smoothingStart, twist;
    void From(const SArbBranchInfo& i)
    {
        info = &i;
        for (int k = 0; k < 8; ++k)
            curve[k].From(i.m_cCurves[k]);
        gravity.From(i.m_cGravityDirection);
        sides.From(i.m_cSideProfile);
        smoothing.From(i.m_cNormalSmoothing);
        roughness.From(i.m_cRoughnessProfile);
        density.From(i.m_cChildDensity);
        smoothingStart.From(i.m_cSmoothingStart);
        twist.From(i.m_cTwist);
    }
};

// One cross-section along a branch. The first row of frame is the growing direction, copied to
// direction, and the other two rows span the ring. ring counts the sides; the ring itself has one
// more vertex, as its first one is repeated.
struct Cross {
    float direction[3], position[3], radius, frame[9], arc, w1, w2;
    int32_t children, ring;
};

// A bulge on a branch's surface. center and width are in radians around the branch; length is a
// share of the branch's length, compared with x from 0 to 1.
struct Flare {
    float center, width, radialExponent, length, lengthExponent, strength;
};

// Refers to its parent, cross-sections, vertices and flares by index, since the arrays may move as
// they grow. firstVertex stays -1 on levels that produce no geometry, and parent is -1 for the
// trunk.
struct Branch {
    int32_t parent = -1;
    float t = 0.0f;
    int32_t firstCross = 0, crosses = 0, firstVertex = -1, sides = 0, firstFlare = 0, flares = 0;
    float measure = 0.0f, priority = 0.0f;
};

// slot is twice the leaf map's index, plus 0 or 1, so slot / 2 finds the map again. The normal,
// tangent, binormal and colour are stored for each of the card's four corners.
struct Leaf {
    float position[3], w1, w2;
    uint8_t brightness, rocking, slot, g1, g2;
    float normals[4][3], tangents[4][3], binormals[4][3], colors[4][4];
};

// R·M for the 3x3 row-major R and M.
void Pre(float M[9], const float R[9])
{
    // The product needs a buffer of its own, because the rows of M are still being read while the
    // result is formed.
    float out[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = R[3 * r] * M[c] + R[3 * r + 1] * M[3 + c] + R[3 * r + 2] * M[6 + c];
    std::memcpy(M, out, sizeof out);
}
// Turns the frame about a, which must have length one for the matrix to be a rotation. Multiplying
// from the left combines the rows of M, so the axis counts in the frame's own coordinates;
// GrowBranch and PlaceLeaf therefore pass dot products with the three rows.
void RotateAxis(float M[9], float degrees, const float a[3])
{
    const float w = degrees / kDegrees, c = std::cos(w), s = std::sin(w), t = 1.0f - c;
    const float x = a[0], y = a[1], z = a[2];
    const float R[9] = {x * x * t + c,     x * y * t + z * s, x * z * t - y * s, x * y * t - z * s, y * y * t + c,
                        y * z * t + x * s, x * z * t + y * s, y * z * t - x * s, z * z * t + c};
    Pre(M, R);
}
// The same as RotateZ by b followed by RotateY by a, with one matrix product instead of two.
void RotateYZ(float M[9], float a, float b)
{
    const float ca = std::cos(a / kDegrees), sa = std::sin(a / kDegrees), cb = std::cos(b / kDegrees),
                sb = std::sin(b / kDegrees);
    const float R[9] = {ca * cb, ca * sb, -sa, -sb, cb, 0.0f, sa * cb, sa * sb, ca};
    Pre(M, R);
}
// Mixes the first two rows and leaves the third as it is. At 90 degrees the first row becomes the
// old second, and the second becomes the old first, negated.
void RotateZ(float M[9], float a)
{
    const float c = std::cos(a / kDegrees), s = std::sin(a / kDegrees);
    const float R[9] = {c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f};
    Pre(M, R);
}
// Mixes the first and third rows and leaves the second as it is.
void RotateY(float M[9], float a)
{
    const float c = std::cos(a / kDegrees), s = std::sin(a / kDegrees);
    const float R[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    Pre(M, R);
}
// out must be neither a nor b: its elements are written while the inputs are still being read.
void Cross3(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
void Normalize(float v[3])
{
    const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Very short vectors, below a length of about 0.0035, are multiplied by 100 instead. That
    // avoids a division by zero and keeps a zero vector zero, but the result then isn't of length
    // one: 0.001 becomes 0.1.
    const float f = s > 0.000011920929f ? 1.0f / std::sqrt(s) : 100.0f;
    v[0] *= f, v[1] *= f, v[2] *= f;
}
// A quick square root on the float's bits: shifting right halves the exponent, and the constant
// puts half of the exponent's bias back. It is exact for 1 and 4, gives 1.5 for 2, and a tiny
// positive number for 0. x must not be negative.
float ApproxSqrt(float x)
{
    int32_t b;
    std::memcpy(&b, &x, 4);
    b = (b >> 1) + 532676608;
    std::memcpy(&x, &b, 4);
    return x;
}
float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}
float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The constructor copies the inputs out of a loaded tree, and Grow can then be called any number
// of times. Grow walks the branches from the trunk with GrowBranch, which calls Ring and
// PlaceLeaf; Lods and Bounds work on the finished arrays. It keeps pointers into the loaded tree,
// which must stay alive.
struct Tree {
    // Inputs.
    const CTreeEngine* engine = nullptr;
    // The last level describes the leaves: GrowBranch places leaves instead of branches once the
    // child's level reaches it.
    std::vector<Level> levels;
    Level rootLevel;
    const SRootSupportInfo* root = nullptr;
    bool keepWind = false;
    int32_t lods = 1;
    // Slot numbers sorted by the map's alternate flag, two for each map: map 3 gives slots 6 and
    // 7.
    std::vector<int32_t> ordinarySlots, alternateSlots;
    float mapSize[8][2] = {};
    // Outputs, made beforehand and refilled by each growth.
    std::vector<float> positions, normals, tangents, binormals, fade, weights1, weights2;
    std::vector<float> coords[SArbBranchInfo::kMapLayers];
    std::vector<uint8_t> groups1, groups2;
    std::vector<Branch> branches;
    std::vector<Cross> crosses;
    std::vector<Flare> flares;
    std::vector<Leaf> leaves;
    // One index strip for each level of detail, holding its branches joined together.
    std::vector<std::vector<int32_t>> strips;
    std::vector<int32_t> order, joined;
    // The lowest x, y and z, then the highest.
    float bounds[6] = {};
    size_t vertices = 0;
    // Growth state.
    Random random;
    // Random numbers made once per growth and handed out in order by NextTable, for decisions that
    // must not move the main sequence on.
    float table[1000] = {};
    int32_t survival = 0, roughnessCounter = 0, rotation = 0;
    // The next free wind group number. It starts at the tree's seed and is cut to a byte where it
    // is stored, so group 300 is written as 44.
    int32_t windGroup = 0;

    // Starts over after 1000 numbers. Each use has its own counter, so the pruning by density and
    // the roughness don't disturb each other.
    float NextTable(int32_t& counter) { return table[counter++ % 1000]; }

    explicit Tree(const CArboraRT& tree)
    {
        engine = tree.GetTreeEngine();
        const CTreeEngine& e = *engine;
        levels.resize(e.m_aBranchLevels.size());
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i].From(*e.m_aBranchLevels[i]);
        root = e.m_pRootSupport;
        rootLevel.From(*root);
        keepWind = e.m_pBranchGeometry->m_bKeepWind;
        // At least one level, because strips is sized with it and Lods builds one strip for each.
        lods = std::max(e.m_nBranchLodLevels, 1);
        const auto& maps = e.m_cLeafInfo.m_aMaps;
        // mapSize has room for eight maps, so further ones are left out here.
        for (size_t i = 0; i < maps.size() && i < 8; ++i) {
            auto& list = maps[i].m_bAlternate ? alternateSlots : ordinarySlots;
            list.push_back(static_cast<int32_t>(2 * i));
            list.push_back(static_cast<int32_t>(2 * i + 1));
            mapSize[i][0] = maps[i].m_afRelativeSize[0] * e.m_fSize;
            mapSize[i][1] = maps[i].m_afRelativeSize[1] * e.m_fSize;
        }
        // Room for 65536 vertices set aside here, outside the timed part. The reserves aren't
        // limits: a larger tree still grows, but then allocates while being measured.
        const size_t room = 65536;
        for (auto* v : {&positions, &normals, &tangents, &binormals})
            v->reserve(3 * room);
        for (auto& v : coords)
            v.reserve(2 * room);
        for (auto* v : {&fade, &weights1, &weights2})
            v->reserve(room);
        groups1.reserve(room);
        groups2.reserve(room);
        branches.reserve(4096);
        crosses.reserve(65536);
        flares.reserve(4096);
        leaves.reserve(16384);
        strips.resize(static_cast<size_t>(lods));
        for (auto& s : strips)
            s.reserve(4 * room);
        order.reserve(4096);
        joined.reserve(4 * room);
    }

    // Clearing keeps the capacity, so repeated growths reuse the same memory. The result depends
    // on the two seeds and the model alone, which is why each iteration grows the same tree.
    void Grow()
    {
        const CTreeEngine& e = *engine;
        for (auto* v : {&positions, &normals, &tangents, &binormals, &fade, &weights1, &weights2})
            v->clear();
        for (auto& v : coords)
            v.clear();
        groups1.clear();
        groups2.clear();
        branches.clear();
        crosses.clear();
        flares.clear();
        leaves.clear();
        random.Seed(e.m_nSeed);
        for (float& v : table)
            v = random.Uniform(0.0f, 1.0f);
        survival = roughnessCounter = rotation = 0;
        // Seeded again after the table, and once more after the size, so the trunk starts from a
        // known place in the sequence however many numbers were drawn before.
        random.Seed(e.m_nSeed);
        // A size of 10 with a variance of 2 gives a tree between 8 and 12.
        const float size = random.Uniform(e.m_fSize - e.m_fSizeVariance, e.m_fSize + e.m_fSizeVariance);
        // The flares draw from std::rand with a seed of their own, so their number doesn't change
        // the draws for the branches.
        std::srand(static_cast<unsigned>(e.m_nFlareSeed));
        random.Seed(e.m_nSeed);
        windGroup = e.m_nSeed;
        float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        RotateZ(frame, e.m_fInitialRotation);
        const float up[3] = {0.0f, 0.0f, 1.0f};
        branches.push_back(Branch{});
        // The parent radius of -1 tells GrowBranch that there is no parent to limit the trunk's
        // thickness.
        GrowBranch(0, e.m_nSeed, size, 0, e.m_afPosition, 0.0f, frame, up, 1.0f, 1.0f, e.m_nSeed, e.m_nFlareSeed, -1.0f,
                   false);
        Lods();
        Bounds();
    }

    // Appends the ring + 1 vertices of one cross-section: coordinates, tangents, binormals,
    // positions, fade and wind values. The normals aren't added here, since they need the
    // neighbouring rings; GrowBranch appends them once all rings of the branch are there, in the
    // same vertex order.
    void Ring(const Branch& b, const Level& level, const Cross& cs, float x, float u0, float r0, float lengthOverSize,
              float twistSign, float rmax, float size, int32_t g1, int32_t g2)
    {
        const SArbBranchInfo& info = *level.info;
        const int32_t n = cs.ring;
        const float rough = level.roughness.E(x);
        const float* Y = cs.frame + 3;
        const float* Z = cs.frame + 6;
        // The share of roughness grows with the radius up to the limit, but a section exactly at
        // rmax gets none. At half of rmax it is 0.5.
        const float o = cs.radius == rmax ? 0.0f : cs.radius / rmax;
        const size_t first = positions.size();
        const float swing = std::sin(x * info.m_fRoughnessFrequency) * o * info.m_fRoughness * size * rough *
                            std::sin(info.m_fRoughnessWave * x);
        float a = 0.0f;
        // a goes around the ring from 0 to 1. The extra vertex at a = 1 lies on the first one but
        // has its own texture coordinates, so the texture can close without running backwards.
        for (int32_t k = 0; k <= n; ++k, a += 1.0f / static_cast<float>(n)) {
            for (int layer = 0; layer < SArbBranchInfo::kMapLayers; ++layer) {
                const SArbTexControls& c = info.m_aTexControls[layer];
                // A relative scale follows the branch's length in proportion to the tree's size;
                // an absolute one is taken as given.
                const float vScale = c.m_bVAbsolute ? c.m_fVScale : c.m_fVScale * lengthOverSize;
                // A relative scale is multiplied by the circumference at the branch's start. r0 is
                // the same for all its rings, so the texture doesn't change its repeat as the
                // branch gets thinner.
                const float uScale = c.m_bUAbsolute ? c.m_fUScale : c.m_fUScale * r0 * 2.0f * kPi;
                float u;
                // Lays the texture over part of the circumference, in degrees. An offset of 1 and
                // a scale of 4 give the window 90 to 180; at a = 0.375, which is 135 degrees, u is
                // the middle of the range. Outside the window u stays at the nearer end.
                if (c.m_bUWindow) {
                    float start = std::max(0.0f, c.m_fUOffset * 90.0f);
                    while (start > 360.0f)
                        start -= 360.0f;
                    const float width = uScale != 0.0f ? 360.0f / uScale : 0.0f;
                    float end = start + width;
                    // A window running past the full circle is moved back to end at 360: 300 to
                    // 390 becomes 270 to 360.
                    if (end > 360.0f) {
                        end = 360.0f;
                        start = 360.0f - width;
                    }
                    u = (Clamp(a * 360.0f, start, end) - start) / width * (c.m_afURange[1] - c.m_afURange[0]) +
                        c.m_afURange[0];
                } else {
                    u = uScale * a + c.m_fUOffset + (twistSign < 0.0f ? -c.m_fTwist : c.m_fTwist) * x;
                }
                float v = ((c.m_bRandomOffset ? u0 : 0.0f) + x) * vScale - c.m_fVOffset;
                // Holds v between 0 and 1 before spreading it over the range, so the texture
                // doesn't repeat along the branch.
                if (c.m_bVWindow)
                    v = c.m_afVRange[0] + (c.m_afVRange[1] - c.m_afVRange[0]) * Clamp(v, 0.0f, 1.0f);
                coords[layer].push_back(u);
                coords[layer].push_back(v);
            }
            const float alpha = a * 2.0f * kPi;
            // The angle a quarter turn further on gives the direction along the ring, at right
            // angles to the radial one; their cross product then points along the branch.
            const float ct = std::cos(alpha + kPi / 2.0f), st = std::sin(alpha + kPi / 2.0f);
            const float ca = std::cos(alpha), sa = std::sin(alpha);
            float tangent[3], radial[3], binormal[3], position[3];
            for (int c = 0; c < 3; ++c) {
                tangent[c] = ct * Y[c] + st * Z[c];
                radial[c] = ca * Y[c] + sa * Z[c];
            }
            Cross3(radial, tangent, binormal);
            tangents.insert(tangents.end(), tangent, tangent + 3);
            binormals.insert(binormals.end(), binormal, binormal + 3);
            // The closing vertex copies the first position instead of computing it, because
            // another roughness number would leave a gap in the surface. It also leaves the
            // roughness counter alone.
            if (k == n) {
                std::memcpy(position, &positions[first], sizeof position);
            } else {
                float bump = 1.0f;
                for (int32_t f = 0; f < b.flares; ++f) {
                    const Flare& fl = flares[static_cast<size_t>(b.firstFlare + f)];
                    float delta = std::fabs(alpha - fl.center);
                    // Measures the short way round. With alpha at 0.1 and the centre at 6.2 the
                    // plain difference is 6.1, but the real distance is 0.1 + 6.283 - 6.2 = 0.183.
                    if (delta > kPi)
                        delta = std::fabs(std::min(alpha, fl.center) + 2.0f * kPi - std::max(alpha, fl.center));
                    // The flare fades to nothing at its width and at its length, and the flares of
                    // a branch add up. At x = 0, halfway across the width and with an exponent of
                    // 1, it adds half its strength.
                    if (delta < fl.width && x < fl.length)
                        bump += std::pow(1.0f - delta / fl.width, fl.radialExponent) * fl.strength *
                                std::pow((fl.length - x) / fl.length, fl.lengthExponent);
                }
                // Taken from the table, so the number of vertices doesn't affect the random
                // sequence the branches grow from.
                const float tau = NextTable(roughnessCounter);
                const float r = cs.radius + swing * std::cos(info.m_fRoughnessWave * alpha);
                // The wave may not push the surface beyond rmax; the random part, which ranges
                // evenly to both sides, is added after that limit.
                const float l = std::min(rmax, r) + (2.0f * tau - 1.0f) * info.m_fRandomRoughness * size * o * rough;
                for (int c = 0; c < 3; ++c)
                    position[c] = cs.position[c] + l * bump * radial[c];
            }
            positions.insert(positions.end(), position, position + 3);
            // A placeholder that keeps fade as long as the vertex list; Strip overwrites it for
            // the vertices it uses.
            fade.push_back(0.0f);
            if (keepWind) {
                weights1.push_back(cs.w1);
                groups1.push_back(static_cast<uint8_t>(g1));
                weights2.push_back(cs.w2);
                groups2.push_back(static_cast<uint8_t>(g2));
            }
        }
    }

    // Turns the frame towards or away from straight down. The effect is strongest for a level
    // branch and zero for a vertical one. With direction 1, amount 0.5 and theta 90 the turn is
    // -45 degrees; at direction 0.5 there is none.
    void Gravity(float F[9], float amount, float direction)
    {
        const float down[3] = {0.0f, 0.0f, -1.0f};
        // The clamp keeps a dot product that rounding has pushed just past 1 from making acos
        // return NaN.
        const float theta = std::acos(Clamp(Dot(F, down), -1.0f, 1.0f)) * kDegrees;
        const float k = 1.0f - std::fabs(90.0f - theta) * 0.011111111f;
        float axis[3];
        Cross3(down, F, axis);
        Normalize(axis);
        RotateAxis(F, (direction - 0.5f) * 2.0f * -1.0f * amount * theta * k, axis);
    }

    // Grows one branch: its random properties, its cross-sections with their rings, the normals,
    // then its children by recursion, and last its size for the levels of detail. The order of the
    // draws is part of the result: one draw added, dropped or moved changes what follows, and the
    // tree may no longer match Compute's.
    void GrowBranch(size_t self, int32_t s, float size, int32_t d, const float start[3], float t, const float frame0[9],
                    const float v[3], float w1, float w2, int32_t g1, int32_t g2, float rho, bool isRoot)
    {
        const CTreeEngine& e = *engine;
        rotation = 0;
        // Each branch on the wind level opens a new first group, and each one a level further out
        // a new second group. Deeper branches keep the groups passed down to them.
        if (d == e.m_nWindLevel)
            g1 = windGroup++;
        if (d == e.m_nWindLevel + 1)
            g2 = windGroup++;
        const Level& level = isRoot ? rootLevel : levels[static_cast<size_t>(d)];
        const SArbBranchInfo& info = *level.info;
        const int32_t G = e.m_nGeometryStartLevel;
        const bool geometryLevel = d >= G;
        Branch& me = branches[self];
        // Set before the first ring is added, so it is the index of the branch's first vertex.
        if (geometryLevel)
            me.firstVertex = static_cast<int32_t>(positions.size() / 3);
        me.t = t;
        me.firstFlare = static_cast<int32_t>(flares.size());
        if (info.m_nFlareCount > 0) {
            const int32_t k = info.m_nFlareCount;
            // Keeping 15 bits gives numbers from 0 to 32767 whatever the library's RAND_MAX is,
            // which the divisions below rely on. One number is shared by all flares of the branch
            // as their common start angle.
            const float b = static_cast<float>(std::rand() & 32767);
            for (int32_t i = 0; i < k; ++i) {
                Flare f;
                const float r1 = static_cast<float>(std::rand() & 32767);
                const float sp = 2.0f * kPi / static_cast<float>(k);
                // A balance of 1 spaces the flares evenly: four of them stand 90 degrees apart
                // from the start angle. A lower balance lets the random number shrink the step.
                float angle = b / 32767.0f * 2.0f * kPi +
                              (r1 / 32767.0f * (sp - sp * info.m_fFlareBalance) + sp * info.m_fFlareBalance) *
                                  static_cast<float>(i);
                // One subtraction is enough, as the start angle and the steps each stay within one
                // full turn.
                if (angle > 2.0f * kPi)
                    angle -= 2.0f * kPi;
                f.center = angle;
                f.width = (info.m_fFlareWidth - info.m_fFlareWidthVariance +
                           2.0f * info.m_fFlareWidthVariance * static_cast<float>(std::rand() & 32767) / 32767.0f) /
                          kDegrees;
                f.radialExponent = info.m_fFlareRadialExponent;
                f.length = info.m_fFlareLength - info.m_fFlareLengthVariance +
                           2.0f * info.m_fFlareLengthVariance * static_cast<float>(std::rand() & 32767) / 32767.0f;
                f.lengthExponent = info.m_fFlareLengthExponent;
                f.strength = info.m_fFlareStrength - info.m_fFlareStrengthVariance +
                             2.0f * info.m_fFlareStrengthVariance * static_cast<float>(std::rand() & 32767) / 32767.0f;
                flares.push_back(f);
            }
            me.flares = k;
        }
        const Curve* curves = level.curve;
        const float length = curves[4].V(t, false, random) * size;
        const float phi = random.Uniform(-180.0f, 180.0f);
        const float startAngle = curves[7].V(t, false, random);
        const float gravity = curves[1].V(t, false, random);
        // The variance can push the radius below zero, so its absolute value is taken.
        const float drawnRadius = std::fabs(curves[5].V(t, false, random) * size);
        const float flexibility = curves[2].V(t, false, random);
        int32_t sides = info.m_nSides;
        // Brings the turn of -180 to 180 degrees into 0 to 1 and adds the place on the parent, so
        // neighbouring branches start at different places in the texture.
        const float u0 = (phi + 180.0f) / 360.0f + t;
        float rmax = size * curves[5].max;
        // Below the first geometry level a branch gets at most 85% of its parent's radius at the
        // joint: a parent radius of 2 allows 1.7.
        if (d > G && rho > 0.0f)
            rmax = std::min(0.85f * rho, rmax);
        const float radius = std::min(rmax, drawnRadius);
        // The value isn't used, but the call moves the sequence on by one, and the draws after it
        // depend on that.
        curves[6].V(0.0f, false, random); // the frond radius draw
        int32_t m = info.m_nSegments + 1;
        // Lowers a count for small branches: f * count at the low end of the range, the full count
        // at the high end, and never under least when it applies. Twelve sides with f = 0.5 and a
        // value midway give 6 + 6 * 0.5 = 9. A factor of 1 or an empty range leaves the count
        // alone.
        auto reduce = [](int32_t count, float f, float value, float lo, float hi, int32_t least) {
            if (f == 1.0f || !(hi > lo))
                return count;
            const float q = Clamp((value - lo) / (hi - lo), 0.0f, 1.0f);
            const float c = static_cast<float>(count);
            return std::max(static_cast<int32_t>(c * f + (c - c * f) * q), least);
        };
        m = reduce(m, info.m_fSegmentReduction, length, curves[4].min * size, curves[4].max * size, 2);
        sides = reduce(sides, info.m_fSideReduction, radius, curves[5].min * size, curves[5].max * size, 3);
        me.sides = sides;
        // A single section can't form a branch. crosses stays 0, which is the sign for Lods to
        // leave it out, and no children grow from it.
        if (m < 2)
            return;
        me.firstCross = static_cast<int32_t>(crosses.size());
        me.crosses = m;
        // The sections are made in one go before the pointer is taken, so filling them can't move
        // the array.
        crosses.resize(crosses.size() + static_cast<size_t>(m));
        Cross* cs = &crosses[static_cast<size_t>(me.firstCross)];
        // Branches whose turn is an even whole number of degrees twist the other way, unless the
        // level switches this off.
        const float twistSign = !info.m_bNoAlternatingTwist && static_cast<int32_t>(phi) % 2 == 0 ? -1.0f : 1.0f;
        const float lengthOverSize = length / size;
        // Up to the wind level both weights stay 1. On it the first weight falls towards the tip,
        // one level further out the second does, and beyond that the values at the joint are
        // passed on. With flexibility 0.4 the tip of a branch on the wind level gets 1 - 1 * 0.4 =
        // 0.6.
        auto weights = [&](Cross& c, float x, float f) {
            if (d < e.m_nWindLevel) {
                c.w1 = c.w2 = 1.0f;
            } else if (d == e.m_nWindLevel) {
                c.w1 = 1.0f - x * f;
                c.w2 = 1.0f;
            } else if (d == e.m_nWindLevel + 1) {
                c.w1 = w1;
                c.w2 = 1.0f - x * f;
            } else {
                c.w1 = w1;
                c.w2 = e.m_bSecondaryWeightDecay ? w2 * (1.0f - f) : w2;
            }
        };
        // The side profile chooses between three sides and the full number: 12 sides at 0.5 give
        // 4.5 + 3, cut to 7.
        auto ringCount = [&](float x) {
            return std::max(static_cast<int32_t>(static_cast<float>(sides - 3) * Clamp(level.sides.E(x), 0.0f, 1.0f) +
                                                 3.0f),
                            1);
        };
        {
            Cross& c = cs[0];
            std::copy(start, start + 3, c.position);
            // Two declarators in one statement are evaluated from left to right, so j1 gets the
            // first draw and j2 the second.
            const float j1 = curves[0].J(0.0f, random), j2 = curves[0].J(0.0f, random);
            std::copy(frame0, frame0 + 9, c.frame);
            // The axis v expressed in the frame's own coordinates, as RotateAxis needs it.
            const float o[3] = {Dot(frame0, v), Dot(frame0 + 3, v), Dot(frame0 + 6, v)};
            RotateAxis(c.frame, phi, o);
            RotateYZ(c.frame, startAngle + j2, j1);
            c.radius = curves[6].V(0.0f, true, random) * radius;
            const float f = curves[3].V(0.0f, false, random) * flexibility;
            Gravity(c.frame, gravity, level.gravity.V(0.0f, false, random));
            RotateZ(c.frame, twistSign * level.twist.E(0.0f) * info.m_fTwistScale);
            // Copied after the last rotation, because the next section's position is stepped along
            // this direction.
            std::copy(c.frame, c.frame + 3, c.direction);
            weights(c, 0.0f, f);
            c.ring = ringCount(0.0f);
            c.arc = 0.0f;
            c.children = 0;
            if (geometryLevel)
                Ring(me, level, c, 0.0f, u0, c.radius, lengthOverSize, twistSign, rmax, size, g1, g2);
        }
        // Passed to the later rings as the reference for the texture's width.
        const float r0 = cs[0].radius;
        // A branch that starts under the floor isn't held by it until one of its sections has come
        // up to the floor's height; from then on it counts as above.
        bool aboveFloor = start[2] >= e.m_fFloorHeight;
        for (int32_t i = 1; i < m; ++i) {
            const Cross& prev = cs[i - 1];
            Cross& c = cs[i];
            const float sfrac = static_cast<float>(i) / static_cast<float>(m - 1);
            // The exponent decides where the sections lie. Five sections with an exponent of 2
            // stand at 0, 0.0625, 0.25, 0.5625 and 1, so closer together near the start.
            const float x = std::pow(sfrac, info.m_fSegmentExponent);
            const float step = x * length - prev.arc;
            c.ring = ringCount(x);
            c.radius = curves[6].V(x, true, random) * radius;
            const float f = curves[3].V(x, false, random) * flexibility;
            // Starts from the previous section's final frame, so bends, gravity and twist add up
            // along the branch.
            std::copy(prev.frame, prev.frame + 9, c.frame);
            Gravity(c.frame, gravity, level.gravity.V(x, false, random));
            const float j1 = curves[0].J(x, random), j2 = curves[0].J(x, random);
            RotateYZ(c.frame, j2, j1);
            RotateZ(c.frame, twistSign * level.twist.E(x) * info.m_fTwistScale);
            std::copy(c.frame, c.frame + 3, c.direction);
            // Steps along the direction of the section before, as the new direction takes effect
            // from this section onwards.
            for (int k = 0; k < 3; ++k)
                c.position[k] = prev.position[k] + step * prev.direction[k];
            float& z = c.position[2];
            // Presses a sinking branch back towards the floor: its depth is multiplied by the
            // resistance and a power of its place on the branch. With the floor at 0, depth -2,
            // the place 0.5, exponent 1 and resistance 0.5 the result is -0.5. Sections that rise
            // are left alone.
            if (e.m_bFloorEnabled && aboveFloor && d >= e.m_nFloorLevel && !(z > prev.position[2]) &&
                z < e.m_fFloorHeight)
                z = (z - e.m_fFloorHeight) * (std::pow(sfrac, e.m_fFloorExponent) * e.m_fFloorResistance) +
                    e.m_fFloorHeight;
            if (z >= e.m_fFloorHeight)
                aboveFloor = true;
            weights(c, x, f);
            c.arc = prev.arc + step;
            c.children = 0;
            if (geometryLevel)
                Ring(me, level, c, x, u0, r0, lengthOverSize, twistSign, rmax, size, g1, g2);
        }

        // Runs after all rings are in place, because a normal is computed from the vertices of the
        // rings before and after it.
        if (geometryLevel) {
            const float b = level.smoothingStart.E(t);
            int32_t ringStart = me.firstVertex, prevStart = ringStart;
            for (int32_t i = 0; i < m; ++i) {
                const Cross& c = cs[i];
                const int32_t n = c.ring;
                const int32_t nextStart = ringStart + n + 1;
                const int32_t nPrev = i > 0 ? cs[i - 1].ring : n;
                const int32_t nNext = i + 1 < m ? cs[i + 1].ring : n;
                const float sfrac = static_cast<float>(i) / static_cast<float>(m - 1);
                // Mixes between the branch's direction at 0 and the true surface normal at 1. The
                // second factor climbs from b at the start to 1 at the tip; with b = 0 it is 0.5 a
                // quarter of the way along.
                const float blend = level.smoothing.E(sfrac) * (std::sqrt(sfrac) * (1.0f - b) + b);
                // Stays valid through the loop, as only normals grows here and positions doesn't.
                const float* P = positions.data();
                for (int32_t j = 0; j <= n; ++j) {
                    // The first and last vertex of a ring are the same point, so the neighbours
                    // are taken past the duplicate: with n = 8 the one after 8 is 1, and the one
                    // before 0 is 7. Both copies so get the same neighbours around the ring.
                    const int32_t next = ringStart + (j == n ? 1 : j + 1);
                    const int32_t before = ringStart + (j == 0 ? n - 1 : j - 1);
                    const float fj = static_cast<float>(j) / static_cast<float>(n);
                    // The rings may have different counts, so the partner is found by its share of
                    // the way round: vertex 4 of 8 meets vertex 3 in a ring of 6. The first ring
                    // uses its own vertex here, and the last ring does so above.
                    const int32_t below = i > 0 ? prevStart + static_cast<int32_t>(fj * static_cast<float>(nPrev))
                                                : ringStart + j;
                    const int32_t above = i + 1 < m ? nextStart + static_cast<int32_t>(fj * static_cast<float>(nNext))
                                                    : ringStart + j;
                    float around[3], along[3], normal[3];
                    for (int k = 0; k < 3; ++k) {
                        around[k] = P[3 * next + k] - P[3 * before + k];
                        along[k] = P[3 * above + k] - P[3 * below + k];
                    }
                    Normalize(around);
                    Normalize(along);
                    Cross3(around, along, normal);
                    // Happens where the neighbours coincide, as in a ring of radius zero; the
                    // branch's direction then stands in.
                    if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)
                        std::copy(c.direction, c.direction + 3, normal);
                    for (int k = 0; k < 3; ++k)
                        normal[k] = c.direction[k] + (normal[k] - c.direction[k]) * blend;
                    Normalize(normal);
                    normals.insert(normals.end(), normal, normal + 3);
                }
                prevStart = ringStart;
                ringStart = nextStart;
            }
        }

        // Children and leaves.
        const float f1 = info.m_fFirstChildPosition, f2 = info.m_fLastChildPosition;
        // The frequency is relative to the tree's size: 20 per size, a size of 10 and a length of
        // 5 give 10 children.
        const int32_t n = std::max(static_cast<int32_t>(info.m_fChildFrequency / size * length), 0);
        const int32_t child = d + 1;
        const int32_t roots =
            child == root->m_nRootLevel ? std::max(static_cast<int32_t>(root->m_fRootFrequency / size * length), 0) : 0;
        const bool leafChildren = child >= static_cast<int32_t>(levels.size()) - 1;
        std::vector<float> ancestors; // position values up the chain, for pruning and darkening
        // Roots carry no children of their own.
        if (!isRoot) {
            int32_t sigma = s;
            for (int32_t i = 0; i < n + roots; ++i) {
                // Seeded again before the roots, so their places don't depend on how many ordinary
                // children were drawn before them.
                if (i == n)
                    random.Seed(s);
                const bool regular = i < n;
                const bool branchChild = regular && !leafChildren;
                // Each child branch gets its own seed, three above the last one, so what happens
                // inside one child doesn't alter the next. The seed rises for rejected children
                // too.
                if (branchChild)
                    random.Seed(sigma += 3);
                float M;
                if (!regular)
                    M = random.Uniform(root->m_fRootPositionMin, root->m_fRootPositionMax);
                else if (branchChild && i == 0 && child > G && n > 0)
                    M = random.Uniform(f1 + 0.85f * (f2 - f1), f1 + 0.95f * (f2 - f1));
                else
                    M = random.Uniform(f1, f2);
                const float q = f2 > f1 ? Clamp((M - f1) / (f2 - f1), 0.0f, 1.0f) : 0.0f;
                const float p = level.density.E(q);
                // A density of exactly 1 keeps the child without using up a number from the table.
                if (p != 1.0f && NextTable(survival) > p)
                    continue;
                float x = M;
                // Depth 0 tests the child's place on this branch, depth 1 this branch's place on
                // its parent, and so on up to the trunk.
                int32_t up = static_cast<int32_t>(self);
                for (int32_t k = 1; k <= info.m_nPruneDepth && up >= 0; ++k, up = branches[static_cast<size_t>(up)].parent)
                    x = branches[static_cast<size_t>(up)].t;
                const float theta = info.m_fPruneThreshold;
                // The sign of the threshold picks the side that is kept: 0.3 keeps places from 0.3
                // up, and -0.3 keeps those up to 0.3.
                if (!(theta >= 0.0f ? x >= theta : x <= -theta))
                    continue;
                const float at = M * length;
                // The end of the last segment is the answer when the loop finds none, which
                // happens at or beyond the tip.
                int32_t j = m - 2;
                float fraction = 1.0f;
                for (int32_t k = 0; k + 1 < m; ++k)
                    if (at < cs[k + 1].arc) {
                        j = k;
                        const float span = cs[k + 1].arc - cs[k].arc;
                        fraction = span != 0.0f ? (at - cs[k].arc) / span : 0.0f;
                        break;
                    }
                const Cross& a = cs[j];
                const Cross& bc = cs[j + 1];
                const float weight1 = a.w1 + (bc.w1 - a.w1) * fraction;
                const float weight2 = a.w2 + (bc.w2 - a.w2) * fraction;
                if (branchChild) {
                    // One number is thrown away after seeding, so the child's own draws begin with
                    // the second number of its sequence.
                    random.Seed(sigma);
                    random.Uniform(0.0f, 100.0f);
                }
                float position[3];
                for (int c = 0; c < 3; ++c)
                    position[c] = a.position[c] + (bc.position[c] - a.position[c]) * fraction;
                // The place within the allowed range, from 0 to 1, by which the child reads its
                // curves. From 0.2 to 1.0 a child at 0.6 gets 0.5, and an empty range gives 1.
                const float tChild = regular ? (f2 == f1 ? 1.0f : (M - f1) / (f2 - f1))
                                             : (root->m_fRootPositionMax == root->m_fRootPositionMin
                                                    ? 1.0f
                                                    : (M - root->m_fRootPositionMin) /
                                                          (root->m_fRootPositionMax - root->m_fRootPositionMin));
                if (leafChildren) {
                    // Leaves aren't seeded one by one; they draw from the branch's running
                    // sequence.
                    PlaceLeaf(self, size, child, position, tChild, a.frame, a.direction, weight1, weight2, g1, g2);
                    cs = &crosses[static_cast<size_t>(branches[self].firstCross)];
                    continue;
                }
                const float parentRadius = a.radius + (bc.radius - a.radius) * fraction;
                static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                static const float kUp[3] = {0.0f, 0.0f, 1.0f};
                // Branches on the first geometry level start from an upright frame instead of
                // their parent's, so the levels before it pass on a position but no direction.
                const bool atStart = child == G;
                float frame[9], direction[3];
                std::copy(atStart ? kIdentity : a.frame, (atStart ? kIdentity : a.frame) + 9, frame);
                std::copy(atStart ? kUp : a.direction, (atStart ? kUp : a.direction) + 3, direction);
                // Kept as an index, since the array may move while the child adds branches of its
                // own.
                const size_t grown = branches.size();
                branches.push_back(Branch{});
                branches[grown].parent = static_cast<int32_t>(self);
                GrowBranch(grown, sigma, size, child, position, tChild, frame, direction, weight1, weight2, g1, g2,
                           parentRadius, !atStart && !regular);
                // The recursion may have enlarged crosses and moved it, so the pointer is fetched
                // again. For the same reason me isn't used from here on.
                cs = &crosses[static_cast<size_t>(branches[self].firstCross)];
            }
        }
        // Sums the two radii times the length of each segment, which grows with the branch's
        // surface. Lods ranks the branches by it.
        float measure = 0.0f;
        for (int32_t i = 0; i + 1 < m; ++i) {
            float squared = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float dd = cs[i + 1].position[c] - cs[i].position[c];
                squared += dd * dd;
            }
            measure += (cs[i].radius + cs[i + 1].radius) * ApproxSqrt(squared);
        }
        branches[self].measure = measure;
    }

    // Places one leaf, or none if there is no slot or an earlier leaf is too close. A rejected
    // leaf has used fewer draws than an accepted one, so the spacing test also affects the leaves
    // after it and must agree with Compute's.
    void PlaceLeaf(size_t self, float size, int32_t level, const float attach[3], float t, const float frame[9],
                   const float direction[3], float w1, float w2, int32_t g1, int32_t g2)
    {
        const CTreeEngine& e = *engine;
        const SArbLeafInfo& info = e.m_cLeafInfo;
        const Level& q = levels[std::min(static_cast<size_t>(level), levels.size() - 1)];
        const float offset = q.curve[4].V(t, false, random) * size / static_cast<float>(std::max(q.info->m_nSegments, 1));
        const float h = random.Uniform(-180.0f, 180.0f);
        float F[9];
        std::copy(frame, frame + 9, F);
        const float o[3] = {Dot(F, direction), Dot(F + 3, direction), Dot(F + 6, direction)};
        // Turns by a random angle about the branch's direction and then tilts by 60 degrees, so
        // the leaves stand out around the branch.
        RotateAxis(F, h, o);
        RotateY(F, 60.0f);
        float position[3], s[3], reference[3];
        for (int c = 0; c < 3; ++c) {
            position[c] = attach[c] + offset * F[c];
            s[c] = position[c] - attach[c];
        }
        Normalize(s);
        const Branch& me = branches[self];
        // Climbs towards the trunk for the point the leaf faces away from. If the chain ends early
        // or the branch found has no sections, the leaf's own branch is used.
        int32_t base = static_cast<int32_t>(self);
        for (int32_t k = 1; k < info.m_nDarkeningDepth && base >= 0; ++k)
            base = branches[static_cast<size_t>(base)].parent;
        if (base < 0 || branches[static_cast<size_t>(base)].crosses <= 0)
            base = static_cast<int32_t>(self);
        if (me.crosses <= 0) {
            std::copy(s, s + 3, reference);
        } else {
            const float* from = crosses[static_cast<size_t>(branches[static_cast<size_t>(base)].firstCross)].position;
            for (int c = 0; c < 3; ++c)
                reference[c] = position[c] - from[c];
            Normalize(reference);
        }
        // The slot.
        int32_t slot;
        float x = t;
        int32_t up = static_cast<int32_t>(self);
        for (int32_t k = 1; k <= info.m_nAncestorDepth && up >= 0; ++k, up = branches[static_cast<size_t>(up)].parent)
            x = branches[static_cast<size_t>(up)].t;
        const float theta = info.m_fAlternateThreshold;
        // The conditions are tested from left to right, and the random number is drawn only if the
        // first two hold, so a tree without alternate maps uses no draw here.
        const bool alternate = !alternateSlots.empty() && (theta >= 0.0f ? x > theta : x < -theta) &&
                               random.Uniform(0.0f, 1.0f) <= info.m_fAlternateProbability;
        const auto& slots = alternate ? alternateSlots : ordinarySlots;
        if (slots.empty())
            return;
        // With one slot no number is drawn. Otherwise the whole part of the draw is taken modulo
        // the count: 12345.6 with four slots gives 1.
        slot = slots.size() == 1 ? slots[0]
                                 : slots[static_cast<size_t>(static_cast<int64_t>(random.Uniform(
                                                                 0.0f, alternate ? 100000.0f : 1000000.0f)) %
                                                             static_cast<int64_t>(slots.size()))];
        const SArbLeafMap& map = info.m_aMaps[static_cast<size_t>(slot / 2)];
        // The spacing scan over every earlier leaf, last first.
        const float dist = std::max(mapSize[slot / 2][0], mapSize[slot / 2][1]) * info.m_fSpacingTolerance;
        for (size_t i = leaves.size(); i-- > 0;) {
            const float* p = leaves[i].position;
            if (std::fabs(p[0] - position[0]) < dist && std::fabs(p[1] - position[1]) < dist &&
                std::fabs(p[2] - position[2]) < dist)
                return;
        }
        float brightness = 1.0f;
        if (info.m_bDarkening) {
            float p = t;
            int32_t b = static_cast<int32_t>(self);
            for (int32_t k = 0; k < info.m_nDarkeningDepth && b >= 0; ++k, b = branches[static_cast<size_t>(b)].parent)
                p *= branches[static_cast<size_t>(b)].t;
            // p is the product of the places along the chain of parents, so it is small deep
            // inside the crown. With strength 0.6 and p = 0.5 the brightness is 0.4 * 0.5 + 0.5 =
            // 0.7, stored as 178.
            brightness = (1.0f - info.m_fDarkeningStrength) * (1.0f - p) + p;
        }
        Leaf leaf;
        std::copy(position, position + 3, leaf.position);
        leaf.brightness = static_cast<uint8_t>(std::min(std::max(brightness * 255.0f, 0.0f), 255.0f));
        leaf.rocking = static_cast<uint8_t>(static_cast<int32_t>(random.Uniform(0.0f, 10000.0f)) %
                                            std::max(info.m_nRockingGroups, 1));
        leaf.slot = static_cast<uint8_t>(slot);
        leaf.w1 = w1;
        leaf.w2 = w2;
        leaf.g1 = static_cast<uint8_t>(g1);
        leaf.g2 = static_cast<uint8_t>(g2);
        float n0[3];
        // A leaf with no offset from its branch has no direction of its own, so the reference is
        // used unmixed.
        if (ApproxSqrt(Dot(s, s)) < 0.0001f) {
            std::copy(reference, reference + 3, n0);
        } else {
            for (int c = 0; c < 3; ++c)
                n0[c] = reference[c] + (s[c] - reference[c]) * map.m_fColorVariance;
            Normalize(n0);
        }
        // A level vector at right angles to the normal; the third axis follows from the two.
        float S[3] = {n0[1], -n0[0], 0.0f}, T[3];
        Normalize(S);
        Cross3(S, n0, T);
        Normalize(T);
        const float l = ApproxSqrt(Dot(S, S));
        // S is too short when the normal is close to vertical, because Normalize doesn't bring
        // very short vectors to length one. The axes are then built in the other order, T first.
        if (l < 0.99f || l > 1.01f) {
            T[0] = -n0[0];
            T[1] = -n0[1];
            T[2] = 0.0f;
            Normalize(T);
            Cross3(n0, T, S);
            Normalize(S);
        }
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) {
                leaf.normals[k][c] = n0[c];
                leaf.tangents[k][c] = S[c];
                leaf.binormals[k][c] = T[c];
            }
        // One shift serves the three colour channels and all four corners, so a leaf becomes
        // lighter or darker as a whole.
        const float ce = random.Uniform(-map.m_fColorVariance, map.m_fColorVariance);
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 3; ++c)
                leaf.colors[k][c] = Clamp(map.m_afColor[c] + ce, 0.0f, 1.0f);
            leaf.colors[k][3] = 1.0f;
        }
        leaves.push_back(leaf);
    }

    // Appends the triangle strip of one branch, band by band between neighbouring rings, and marks
    // its vertices with lodFade. The branch needs vertices and at least two sections, which Lods
    // checks first.
    void Strip(const Branch& b, std::vector<int32_t>& out, float lodFade)
    {
        const size_t from = out.size();
        const Cross* cs = &crosses[static_cast<size_t>(b.firstCross)];
        int32_t base = 0;
        for (int32_t i = 0; i + 1 < b.crosses; ++i) {
            const int32_t c = cs[i].ring, e = cs[i + 1].ring;
            // The ring with more vertices sets the count, and the smaller one repeats some of its
            // own. With 4 sides below and 8 above there are 9 pairs, and the lower ring is used as
            // 0, 1, 1, 2, 2, 3, 3, 4, 4.
            const int32_t count = std::max(c, e) + 1;
            for (int32_t k = 0; k < count; ++k) {
                const float g = static_cast<float>(k) / static_cast<float>(count - 1);
                out.push_back(b.firstVertex + base + c + 1 + static_cast<int32_t>(static_cast<float>(e) * g + 0.5f));
                out.push_back(b.firstVertex + base + static_cast<int32_t>(static_cast<float>(c) * g + 0.5f));
            }
            // Repeats the band's last upper vertex twice, which makes triangles without area and
            // so lets the strip jump to the next band unseen.
            const int32_t again = out[out.size() - 2];
            out.push_back(again);
            out.push_back(again);
            // A ring of c sides holds c + 1 vertices.
            base += c + 1;
        }
        for (size_t k = from; k < out.size(); ++k)
            fade[static_cast<size_t>(out[k])] = lodFade;
    }

    void Lods()
    {
        const CTreeEngine& e = *engine;
        float largest = 0.0f, sum = 0.0f;
        for (const Branch& b : branches) {
            largest = std::max(largest, std::max(0.0f, b.measure));
            sum += std::max(0.0f, b.measure);
        }
        // Branches larger than this always come first in the order. With a tolerance of 0.1 these
        // are the ones above 90% of the largest.
        const float keep = (1.0f - e.m_fBranchKeepTolerance) * largest;
        order.clear();
        size_t kept = 0;
        for (size_t i = 0; i < branches.size(); ++i) {
            Branch& b = branches[i];
            if (!(b.measure > keep)) {
                // The random part lifts some small branches, so that the thinning doesn't follow
                // size alone: measure 2, largest 10 and a draw of 0.25 give 1.5 + 2.5 = 4.
                // Branches kept for their size use no draw.
                const float j = random.Uniform(0.0f, e.m_fBranchWeightJitter);
                b.priority = std::max(0.0f, (1.0f - j) * b.measure + j * largest);
                order.push_back(static_cast<int32_t>(i));
            } else {
                b.priority = b.measure;
                // Kept branches are gathered at the front, in the order they were found, with kept
                // as the border between the two parts.
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(kept++), static_cast<int32_t>(i));
            }
        }
        auto larger = [&](int32_t a, int32_t b) { return branches[static_cast<size_t>(a)].priority > branches[static_cast<size_t>(b)].priority; };
        // The kept part ends up with its smallest branch first, and the rest with the highest
        // priority first. Reversing after the sort isn't the same as sorting the other way when
        // priorities are equal.
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), larger);
        std::reverse(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept));
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(), larger);
        for (int32_t k = 0; k < lods; ++k) {
            // The share of the total branch size this level should reach. From 1.0 to 0.2 in three
            // levels it is 1.0, 0.6 and 0.2.
            const float f = lods < 2 ? 1.0f
                                     : e.m_fBranchLodHighest + (e.m_fBranchLodLowest - e.m_fBranchLodHighest) *
                                                                   static_cast<float>(k) / static_cast<float>(lods - 1);
            // Three levels get about 0.67, 0.33 and -1, so the last level is marked by a negative
            // value.
            const float lodFade = k == lods - 1 ? -1.0f : 1.0f - static_cast<float>(k + 1) / static_cast<float>(lods);
            size_t taken = 0;
            float measured = 0.0f;
            // Takes branches from the front of the order until their sizes reach the share.
            // Branches without geometry count here too, although they are skipped below.
            while (taken < order.size() && f * sum > measured)
                measured += branches[static_cast<size_t>(order[taken++])].measure;
            // Each branch's strip, joined into one strip for the level.
            joined.clear();
            std::vector<int32_t>& level = strips[static_cast<size_t>(k)];
            level.clear();
            for (size_t i = 0; i < taken; ++i) {
                const Branch& b = branches[static_cast<size_t>(order[i])];
                if (b.sides < 2 || b.firstVertex < 0 || b.crosses < 2)
                    continue;
                const size_t from = joined.size();
                Strip(b, joined, lodFade);
                // Joins two strips by repeating the last index and the next first one. The strips
                // have an even number of indices, so the triangles after the joint keep their
                // winding.
                if (!level.empty()) {
                    level.push_back(level.back());
                    level.push_back(joined[from]);
                }
                level.insert(level.end(), joined.begin() + static_cast<std::ptrdiff_t>(from), joined.end());
            }
        }
    }

    void Bounds()
    {
        // Starts inside out with the largest float, so that the first point replaces all six
        // values; without any point they stay like this.
        float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        vertices = positions.size() / 3;
        for (size_t i = 0; i < vertices; ++i)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], positions[3 * i + c]);
                hi[c] = std::max(hi[c], positions[3 * i + c]);
            }
        for (const Leaf& leaf : leaves) {
            // A leaf can turn any way, so it is given the larger side of its map in all
            // directions.
            const float r = std::max(mapSize[leaf.slot / 2][0], mapSize[leaf.slot / 2][1]);
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], leaf.position[c] - r);
                hi[c] = std::max(hi[c], leaf.position[c] + r);
            }
        }
        std::copy(lo, lo + 3, bounds);
        std::copy(hi, hi + 3, bounds + 3);
    }
};

} // namespace plain

// The same growth in plain code (above), judged against Compute.
void PlainGrowth(benchmark::State& state)
{
    CArboraRT tree;
    const std::vector<unsigned char> bytes = Broadleaf();
    if (!tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())))
        state.SkipWithError(CArboraRT::GetCurrentError());
    // Built before the loop, so the curve tables and reserves aren't part of the time. The later
    // Compute is there for the comparison of counts alone.
    plain::Tree grown(tree);
    if (!tree.Compute())
        state.SkipWithError(CArboraRT::GetCurrentError());
    for (auto _ : state) {
        grown.Grow();
        benchmark::DoNotOptimize(grown.positions.data());
        benchmark::DoNotOptimize(grown.leaves.data());
    }
    // The same tree as Compute's: as many vertices and leaves.
    const CTreeEngine& e = *tree.GetTreeEngine();
    const int32_t vertices = e.m_pBranchGeometry->VertexCount();
    state.counters["vertices"] = static_cast<double>(grown.vertices);
    state.counters["leaves"] = static_cast<double>(grown.leaves.size());
    state.counters["branches"] = static_cast<double>(grown.branches.size());
    // Compares the counts and not the positions. A draw out of step usually shows here, since it
    // changes which children and leaves survive.
    if (static_cast<size_t>(vertices) != grown.vertices || e.m_aLeaves.size() != grown.leaves.size())
        state.SkipWithError("the plain growth made another tree than Compute");
}

// What follows each token of any section of the kitchen sink.
enum SinkKind { SNone, SInt, SFloat, SBool, SString, SCurve, SVector, SFloat2, SFloat8, SFloatSets, SObject, SMapList };

// Like KindOf, but for the sections after the main block as well. The copy loop runs through the
// whole file, so a token with the wrong kind would put everything behind it out of step.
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
        // These two ranges are floats apart from 16003, which the switch has already answered as
        // an integer.
        if ((token >= 16002 && token <= 16012) || (token >= 30002 && token <= 30009))
            return SFloat;
        return SNone;
    }
}

// The plain copy: every value decoded and appended to a new buffer as it was read; curve texts
// decoded number by number, or (decodeCurves false) copied as they stand.
size_t PlainCopy(const std::vector<unsigned char>& bytes, bool decodeCurves)
{
    // Starts empty and without a reserve, so the cost of growing the buffer is part of the
    // measured copy.
    std::vector<unsigned char> out;
    const unsigned char* p = bytes.data();
    const unsigned char* end = p + bytes.size();
    // readInt and readFloat move the shared cursor p, so the order of the calls must be the order
    // of the values in the stream.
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
            // A count, then eight floats for each set. A negative count copies none, and the
            // product is formed in 64 bits so that it can't overflow.
            const int32_t n = readInt();
            putInt(n);
            floats(8 * static_cast<int64_t>(std::max(n, 0)));
            break;
        }
        // The token itself tells the number of floats: 4 for 12002, 5 for 12003 and 6 for 12004.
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
                    // Characters that don't start a number are copied as they are, so the
                    // separators and words of the curve stay in the text.
                    encoded.push_back(*s++);
                    continue;
                }
                // "%g" writes six significant digits, so a number can come out shorter than it was
                // read: 1.50 becomes 1.5.
                std::snprintf(number, sizeof number, "%g", static_cast<double>(v));
                encoded += number;
                s = next;
            }
            // The length is written after the text has been rebuilt, as it may differ from n.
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
    // Taken ahead of the first round trip, so that one is covered by the memory check at the end
    // too.
    const int64_t before = CArboraRT::GetAllocatedBytes();
    {
        CArboraRT tree;
        int32_t length = 0;
        // One untimed round trip shows that saving is correct before its speed is measured. If
        // loading fails, saved is null and the same error is reported.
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
        // SaveTree hands over the array, and it must be freed here or the allocated bytes wouldn't
        // return to their start.
        arbFreeArray(saved);
    }
    if (CArboraRT::GetAllocatedBytes() != before)
        state.SkipWithError("kit memory not back at its start after the trees were destroyed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Times the copy that decodes and rewrites the curve numbers, over the same bytes as
// LoadAndSaveTree.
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

// Counts allocations through PeakAllocator while timing the wind. The inner block makes sure that
// tree and wind are gone before the allocator on the stack is taken out.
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
        // A first update outside the loop, so that anything allocated on first use is in blocks
        // before counting starts.
        wind.Update(t, true, false, 0.0f, 0.0f, 0.0f);
        const int64_t blocks = allocator.blocks;
        for (auto _ : state) {
            // Time moves on by about one frame at 60 frames a second, so each update has new
            // angles to compute.
            t += 0.016f;
            wind.Update(t, true, false, 0.0f, 0.0f, 0.0f);
            wind.SetTreeWindMatrices();
            // The last of the six matrices, so all of them must have been set.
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
    // The general rotation about an axis with z = 0 put in, which removes the terms with z. x and
    // y must form a vector of length one.
    const float r[16] = {x * x * t + c, x * y * t, -y * s, 0, x * y * t, y * y * t + c, x * s, 0,
                         y * s, -x * s, c, 0, 0, 0, 0, 1};
    std::memcpy(m, r, sizeof r);
}

void PlainWindLoop(benchmark::State& state)
{
    constexpr int kMatrices = 6, kAngles = 8;
    // The first two rows hold an angle for each matrix and the other two one for each leaf angle,
    // which makes 6 + 6 + 8 + 8 = 28 sines in an iteration.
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
        // The two numbers are the direction (1, 0.5) given to the wind in WindUpdate, brought to
        // length one. The two axes below are at right angles to each other.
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
        // Stands for handing the matrices over to the table, which WindUpdate does with
        // SetTreeWindMatrices.
        std::memcpy(out, table, sizeof table);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(angles);
    }
}

constexpr int kLeafLevels = 4;
constexpr int kLeavesPerLevel = 2000;

// The broadleaf's two leaf maps and three rocking groups, with 2,000 leaves in every level.
struct LeafLevels {
    // Builds the leaf data by hand, without loading or growing a tree, so the number of leaves is
    // exact and the same in all levels.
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
                // Two maps have four slots. Together with the three groups all 12 pairings occur,
                // so no cluster is left empty.
                leaf.m_nTextureSlot = static_cast<uint8_t>(k % 4);
                leaf.m_nRockingGroup = static_cast<uint8_t>(k % 3);
                // 37, 23 and 41 have no common factor, so the position repeats only after 34891
                // leaves and no two of a level's 2,000 share a place.
                leaf.m_afPosition[0] = static_cast<float>(k % 37);
                leaf.m_afPosition[1] = static_cast<float>(k % 23);
                leaf.m_afPosition[2] = static_cast<float>(k % 41);
                engine.m_aLeafLods[static_cast<size_t>(level)].push_back(leaf);
            }
        wind.m_anMethods[2] = 2;
        leaves.Build(engine, 0.5f);
    }
    // The order of the members matters: they are constructed from top to bottom, so branches
    // exists before engine takes its address, and wind before leaves does.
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
        // The camera turns by one degree in each iteration, and Invalidate drops the earlier
        // results, so that the update has real work to do every time.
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
    // Four corners of three floats for 8,000 leaves, 96,000 floats in all, allocated before the
    // clock starts.
    std::vector<float> corners(static_cast<size_t>(kLeafLevels) * kLeavesPerLevel * 12);
    // An upright card in the plane x = 0, one unit wide and one high, standing on its lower edge.
    const float card[4][3] = {{0, 0.5f, 1}, {0, -0.5f, 1}, {0, -0.5f, 0}, {0, 0.5f, 0}};
    float azimuth = 0.0f;
    for (auto _ : state) {
        azimuth += 1.0f;
        const float a = azimuth / 57.29578f, p = -20.0f / 57.29578f;
        const float ca = std::cos(a), sa = std::sin(a), cp = std::cos(p), sp = std::sin(p);
        // Turn and tilt in one matrix, made once per iteration; the inner loops then apply it to
        // all 32,000 corners.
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

// The benchmarks run in the order they are registered, so each measured one stays close in time to
// the plain loop it is compared with.
BENCHMARK(CameraFacingLeaves);
BENCHMARK(PlainLeafCornerLoop);
BENCHMARK(WindUpdate);
BENCHMARK(PlainWindLoop);
BENCHMARK(LoadAndSaveTree);
BENCHMARK(PlainCopyLoop);
BENCHMARK(PlainCopyCurvesAsText);
BENCHMARK(Compute);
BENCHMARK(PlainRingLoop);
BENCHMARK(PlainGrowth);
BENCHMARK(LoadTree);
BENCHMARK(PlainLoop);
