#pragma once
// Shared helpers of the tree kit's tests: the writer's files and a counting, failing allocator.

#include "treekit/arbora.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A little-endian stream framed by hand from the byte layout, for single odd values.
struct AtfBytes {
    std::vector<unsigned char> d;
    AtfBytes& i(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            d.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    AtfBytes& f(float v)
    {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return i(bits);
    }
    AtfBytes& b(unsigned char v)
    {
        d.push_back(v);
        return *this;
    }
    AtfBytes& s(const std::string& text)
    {
        i(static_cast<int32_t>(text.size()));
        d.insert(d.end(), text.begin(), text.end());
        return *this;
    }
    AtfBytes& head() { return i(1000).s("__ArbAtf_02_"); }
};

inline std::vector<unsigned char> atfFixture(const std::string& name)
{
    std::ifstream in(std::string(ATF_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool atfLoad(CArboraRT& tree, const std::vector<unsigned char>& bytes)
{
    return tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()));
}

inline std::vector<unsigned char> atfSave(CArboraRT& tree)
{
    int32_t length = -1;
    unsigned char* bytes = tree.SaveTree(length);
    std::vector<unsigned char> out;
    if (bytes)
        out.assign(bytes, bytes + length);
    arbFreeArray(bytes);
    return out;
}

// Counts its blocks and answers null for the failAt-th allocation only (0: never).
class CountingAllocator : public CArboraAllocator {
public:
    void* Alloc(size_t size, size_t alignment) override
    {
        ++calls;
        if (calls == failAt)
            return nullptr;
        ++live;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Free(void* block) override
    {
        --live;
        std::free(block);
    }
    int64_t calls = 0;
    int64_t live = 0;
    int64_t failAt = 0;
};

// Installs an allocator for one test and takes it out again.
struct ScopedAllocator {
    explicit ScopedAllocator(CArboraAllocator* a) { CArboraRT::SetAllocator(a); }
    ~ScopedAllocator() { CArboraRT::SetAllocator(nullptr); }
};
