/*
 * Runs a tree's life from construction through loading, one Compute and instancing to release, on
 * top of the kit's counted memory blocks. A tree and its instances point at the same engines and
 * geometry, and a shared reference count decides who releases them. Compute grows the branches and
 * fronds, builds the leaves, and then derives level counts, fades and bounds from the result. The
 * allocator, the error text, the list of trees and the current lighting and frond engines are
 * kit-wide state.
 */
#include "treekit/arbora.h"

#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_math.h"
#include "treekit/arbora_local.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Every block carries its size in front, so a release can be counted whatever allocator is in.
constexpr size_t kHeader = 16;
// Holds the int64_t element count. Since it follows a 16-byte header, counted elements start 8
// bytes past a 16-byte boundary and can rely on 8-byte alignment only.
constexpr size_t kCountPrefix = 8;
// Room for the branch levels of a few large trees.
constexpr size_t kSpareCap = 2u << 20;

// What arbAllocAligned recorded in front of a block.
size_t BlockSize(const void* memory)
{
    return static_cast<size_t>(*reinterpret_cast<const uint64_t*>(static_cast<const unsigned char*>(memory) - kHeader));
}

std::string SystemText(int error)
{
    return std::strerror(error);
}

// Drops each occurrence and keeps the order of the rest; a tree that is not listed changes
// nothing.
void RemoveFrom(ArbVector<CArboraRT*>& list, CArboraRT* tree)
{
    list.erase(std::remove(list.begin(), list.end(), tree), list.end());
}

} // namespace

SArbKit& arbKit()
{
    // Made on the first call, whichever static initializer or thread makes it, and destroyed at
    // exit.
    static SArbKit kit;
    return kit;
}

void* arbAllocAligned(size_t size)
{
    // Leaves room for the header and for rounding up to 16, so neither sum below can wrap around.
    if (size > SIZE_MAX - 2 * kHeader)
        throw std::bad_alloc();
    const size_t total = size + kHeader;
    SArbKit& kit = arbKit();
    // std::aligned_alloc is given a multiple of its alignment: a request for 20 bytes becomes 36
    // with the header and 48 after rounding. The header still records 20, and that is what the
    // byte count uses.
    void* block = kit.m_pAllocator ? kit.m_pAllocator->Alloc(total, 16)
                                   : std::aligned_alloc(16, (total + 15) & ~size_t(15));
    if (!block)
        throw std::bad_alloc();
    *static_cast<uint64_t*>(block) = size;
    kit.m_nAllocatedBytes += static_cast<int64_t>(size);
    return static_cast<unsigned char*>(block) + kHeader;
}

void arbFree(void* memory)
{
    if (!memory)
        return;
    unsigned char* block = static_cast<unsigned char*>(memory) - kHeader;
    SArbKit& kit = arbKit();
    // The size sits inside the block, so it has to be read before the block is given back.
    kit.m_nAllocatedBytes -= static_cast<int64_t>(BlockSize(memory));
    // The block goes to the allocator installed now, not to one remembered from its allocation. A
    // block must therefore be freed under the same allocator setting it was made with.
    if (kit.m_pAllocator)
        kit.m_pAllocator->Free(block);
    else
        std::free(block);
}

namespace {

// Spare blocks came from the heap: they are only ever kept while no allocator is installed.
void ReleaseSpareBlocks(SArbKit& kit)
{
    // The first bytes of a spare block hold the link to the next one, so the link is read before
    // the free. m_nAllocatedBytes stays as it is, because arbFreeReusable already took these bytes
    // off.
    while (void* block = kit.m_pSpareBlocks) {
        kit.m_pSpareBlocks = *static_cast<void**>(block);
        std::free(static_cast<unsigned char*>(block) - kHeader);
    }
    kit.m_nSpareBytes = 0;
}

} // namespace

void* arbAllocReusable(size_t size)
{
    SArbKit& kit = arbKit();
    // Walks the addresses of the links rather than the blocks, so the head and a middle block are
    // unlinked by the same assignment. Only an exact size matches, which keeps the size in the
    // header true. A reused block still holds old bytes, the list link among them.
    for (void** link = &kit.m_pSpareBlocks; *link; link = static_cast<void**>(*link)) {
        void* block = *link;
        if (BlockSize(block) == size) {
            *link = *static_cast<void**>(block);
            kit.m_nSpareBytes -= size;
            kit.m_nAllocatedBytes += static_cast<int64_t>(size);
            return block;
        }
    }
    return arbAllocAligned(size);
}

void arbFreeReusable(void* memory)
{
    if (!memory)
        return;
    SArbKit& kit = arbKit();
    const size_t size = BlockSize(memory);
    // A block is really freed when an allocator is installed, when it is too small to hold the
    // link, or when keeping it would pass the cap. With 1.5 MiB already spare, a 1 MiB block is
    // freed and a 0.5 MiB block is kept.
    if (kit.m_pAllocator || size < sizeof(void*) || kit.m_nSpareBytes + size > kSpareCap) {
        arbFree(memory);
        return;
    }
    *static_cast<void**>(memory) = kit.m_pSpareBlocks;
    kit.m_pSpareBlocks = memory;
    kit.m_nSpareBytes += size;
    // Spare blocks do not count as allocated; arbAllocReusable adds the bytes again when it hands
    // the block out.
    kit.m_nAllocatedBytes -= static_cast<int64_t>(size);
}

SArbKit::~SArbKit()
{
    // An application allocator may be gone by now: its blocks are left to the process's end.
    if (!m_pAllocator)
        m_cWindMatrices.Release();
    ReleaseSpareBlocks(*this);
}

// Null and empty text both give null, so a holder has one form of "no text" to test for. Any other
// result is released with arbFree.
char* arbCopyString(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(arbAllocAligned(length));
    std::memcpy(copy, text, length);
    return copy;
}

// Raw storage for count elements with the count stored in front; nothing is constructed here.
// Three 4-byte elements ask arbAllocAligned for 20 bytes, and the answer points 8 bytes into them.
// A count of 0 still gives a non-null pointer, while a negative count or an overflowing size
// throws std::bad_alloc.
void* arbAllocCounted(int64_t count, size_t elementSize)
{
    uint64_t bytes = 0;
    if (count < 0 || __builtin_mul_overflow(static_cast<uint64_t>(count), elementSize, &bytes) ||
        bytes > SIZE_MAX - kCountPrefix - 2 * kHeader)
        throw std::bad_alloc();
    unsigned char* block = static_cast<unsigned char*>(arbAllocAligned(bytes + kCountPrefix));
    std::memcpy(block, &count, sizeof count);
    return block + kCountPrefix;
}

// Takes only pointers from arbAllocCounted, since it steps back over the count to find the block.
// It runs no destructors.
void arbFreeCounted(void* elements)
{
    if (elements)
        arbFree(static_cast<unsigned char*>(elements) - kCountPrefix);
}

int64_t arbCountOf(const void* elements)
{
    // A null array counts as empty, so loops such as the one in DeleteLeafGeometry need no check
    // of their own.
    if (!elements)
        return 0;
    int64_t count;
    std::memcpy(&count, static_cast<const unsigned char*>(elements) - kCountPrefix, sizeof count);
    return count;
}

CArboraRT::CArboraRT()
{
    arbGuard("CArboraRT::CArboraRT( )", [this] { Construct(); });
}

// Builds the parts in order of dependence: the geometries take the wind engine, and the tree
// engine takes the branch geometry. The tree is marked as registered only after the last step that
// can throw.
void CArboraRT::Construct()
{
    SArbKit& kit = arbKit();
    try {
        m_pWindEngine = arbNew<CWindEngine>();
        m_pBranchGeometry = arbNew<CIndexedGeometry>(0, m_pWindEngine);
        m_pTreeEngine = arbNew<CTreeEngine>(m_pBranchGeometry);
        m_pLightingEngine = arbNew<CLightingEngine>();
        m_pLeafGeometry = arbNew<CLeafGeometry>(m_pWindEngine);
        m_pBillboard = arbNew<CSimpleBillboard>();
        m_pBounds = arbNewArray<float>(7);
        m_pRefCount = arbNew<int32_t>(1);
        m_pInstances = arbNew<SInstanceList>();
        m_pFrondEngine = arbNew<CFrondEngine>();
        m_pFrondGeometry = arbNew<CIndexedGeometry>(1, m_pWindEngine);
        m_pMapBank = arbNew<CMapBank>();
        if (!kit.m_pTrees)
            kit.m_pTrees = arbNew<st_vector_arbora_p>();
        // Last of the steps that may throw, so a tree whose construction failed is never left in
        // the list.
        kit.m_pTrees->push_back(this);
    } catch (...) {
        // Nothing of a failed tree stays held; it refuses every operation.
        if (kit.m_nTreeCount == 0) {
            // With no registered tree the list can only be one made for this attempt, so it goes
            // as well.
            arbDelete(kit.m_pTrees);
            kit.m_pTrees = nullptr;
        }
        ReleaseModel();
        throw;
    }
    m_bRegistered = true;
    ++kit.m_nTreeCount;
    kit.m_pCurrentLighting = m_pLightingEngine;
    const float bounds[7] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // The seven floats are the minimum corner, the maximum corner and the width. Until
    // ComputeSteps replaces them they describe a unit box.
    std::copy(bounds, bounds + 7, m_pBounds);
    m_pLeafGeometry->m_pTreeEngine = m_pTreeEngine;
}

CArboraRT::CArboraRT(CArboraRT* source)
{
    arbGuard("CArboraRT::CArboraRT(CArboraRT*)", [this, source] {
        if (!source->m_bRegistered)
            throw std::logic_error("the source tree was not constructed");
        // The two steps that can fail, making the record and joining the source's list, come
        // before anything is shared. If joining throws, only the record has to be undone and the
        // reference count is untouched.
        STreeInstanceData* record = arbNew<STreeInstanceData>();
        try {
            source->m_pInstances->push_back(this);
        } catch (...) {
            arbDelete(record);
            throw;
        }
        *this = *source;
        // The count itself is shared through the copied pointer, so the source and its other
        // instances see the increase.
        ++*m_pRefCount;
        record->m_pSource = source;
        const CTreeEngine* engine = source->m_pTreeEngine;
        std::copy(engine->m_afPosition, engine->m_afPosition + 3, record->m_afPosition);
        // An instance made from an instance starts with that instance's own level of detail, not
        // the shared engine's.
        record->m_fLodValue = source->m_pInstance ? source->m_pInstance->m_fLodValue : engine->m_fLodValue;
        m_pInstance = record;
        m_bRegistered = true;
        ++arbKit().m_nTreeCount;
    });
}

void CArboraRT::ReleaseModel()
{
    // Must come first, while the tree engine that owns the transient data still exists.
    if (m_pTreeEngine && m_pTreeEngine->m_bTransientIntact)
        m_pTreeEngine->DeleteTransientData();
    SArbKit& kit = arbKit();
    // The kit refers to these engines without owning them; a pointer left here would dangle once
    // they are deleted.
    if (kit.m_pCurrentLighting == m_pLightingEngine)
        kit.m_pCurrentLighting = nullptr;
    if (kit.m_pCurrentFrond == m_pFrondEngine)
        kit.m_pCurrentFrond = nullptr;
    arbDelete(m_pBranchGeometry);
    arbDelete(m_pLightingEngine);
    arbDelete(m_pWindEngine);
    arbDelete(m_pLeafGeometry);
    arbFreeArray(m_pLeafLevels);
    arbDelete(m_pBillboard);
    arbDelete(m_pTreeEngine);
    arbDelete(m_pRefCount);
    arbDelete(m_pInstances);
    arbFreeArray(m_pBounds);
    arbDelete(m_pCollision);
    arbDelete(m_pTexCoords);
    arbDelete(m_pFrondEngine);
    arbDelete(m_pFrondGeometry);
    arbDelete(m_pShadow);
    arbFree(m_pUserData);
    arbDelete(m_pMapBank);
    // Cleared because this can run twice for one tree: when Construct fails, and again when that
    // unregistered tree is destroyed.
    m_pBranchGeometry = nullptr;
    m_pLightingEngine = nullptr;
    m_pWindEngine = nullptr;
    m_pLeafGeometry = nullptr;
    m_pLeafLevels = nullptr;
    m_pBillboard = nullptr;
    m_pTreeEngine = nullptr;
    m_pRefCount = nullptr;
    m_pInstances = nullptr;
    m_pBounds = nullptr;
    m_pCollision = nullptr;
    m_pTexCoords = nullptr;
    m_pFrondEngine = nullptr;
    m_pFrondGeometry = nullptr;
    m_pShadow = nullptr;
    m_pUserData = nullptr;
    m_pMapBank = nullptr;
}

// Detaches this tree from whatever names it, then drops its share of the model. The model outlives
// the tree it was loaded into for as long as an instance remains.
CArboraRT::~CArboraRT()
{
    arbGuard("CArboraRT::~CArboraRT", [this] {
        SArbKit& kit = arbKit();
        if (!m_bRegistered) {
            if (!m_pInstance)
                ReleaseModel();
            return;
        }
        // Only trees without an instance record are in the kit's list; instances are listed in the
        // shared m_pInstances instead.
        if (!m_pInstance) {
            if (kit.m_pTrees)
                RemoveFrom(*kit.m_pTrees, this);
            // Instances that outlive this tree no longer name it.
            for (CArboraRT* instance : *m_pInstances)
                if (instance->m_pInstance && instance->m_pInstance->m_pSource == this)
                    instance->m_pInstance->m_pSource = nullptr;
        }
        --*m_pRefCount;
        if (m_pInstance) {
            RemoveFrom(*m_pInstances, this);
            // Instances can be made from instances, so those naming this one as their source lose
            // that link before it goes.
            for (CArboraRT* instance : *m_pInstances)
                if (instance->m_pInstance && instance->m_pInstance->m_pSource == this)
                    instance->m_pInstance->m_pSource = nullptr;
            arbDelete(m_pInstance);
            m_pInstance = nullptr;
        }
        // A tree with two instances has a count of 3. Deleting the tree first leaves 2, and the
        // model is released with the second instance, in whatever order they go.
        if (*m_pRefCount == 0)
            ReleaseModel();
        // This count includes instances, so the list may stand empty while instances are still
        // alive.
        if (--kit.m_nTreeCount == 0) {
            arbDelete(kit.m_pTrees);
            kit.m_pTrees = nullptr;
        }
    });
}

bool CArboraRT::Usable() const
{
    if (m_bRegistered)
        return true;
    arbKit().m_strError = "tree model was not constructed (out of memory)";
    return false;
}

// Also true for an instance that is the last holder: with its source deleted the count is 1, but
// m_pInstance is set. The geometry deletions below therefore do nothing when called on an
// instance.
bool CArboraRT::Shared() const
{
    return m_pInstance || *m_pRefCount != 1;
}

bool CArboraRT::LoadTree(const unsigned char* bytes, int32_t length)
{
    if (!Usable())
        return false;
    return arbGuard("CArboraRT::LoadTree(Memory block)", [&] { LoadFromMemory(bytes, length); });
}

bool CArboraRT::LoadTree(const char* path)
{
    if (!path)
        return false;
    if (!Usable())
        return false;
    // Two results are combined: the guard tells whether the file steps finished, and this flag
    // carries the answer of the memory LoadTree, which has a guard of its own.
    bool loaded = false;
    const bool finished = arbGuard("CArboraRT::LoadTree(Filename)", [&] {
        FILE* file = std::fopen(path, "rb");
        if (!file)
            throw std::runtime_error("failed to load file '" + std::string(path) + "' [" + SystemText(errno) + "]");
        unsigned char* bytes = nullptr;
        try {
            long size = -1;
            if (std::fseek(file, 0, SEEK_END) == 0)
                size = std::ftell(file);
            // Rejects an empty file, a failed seek (size stays -1) and a size beyond int32_t,
            // which makes the narrowing cast in the LoadTree call exact.
            if (size < 1 || size > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0)
                throw std::runtime_error("file seek failed on '" + std::string(path) + "' [" + SystemText(errno) + "]");
            bytes = arbNewArray<unsigned char>(size);
            const size_t got = std::fread(bytes, 1, static_cast<size_t>(size), file);
            if (got != static_cast<size_t>(size))
                throw std::runtime_error("only read " + std::to_string(got) + " of " + std::to_string(size) + " from " +
                                         path + " [" + SystemText(errno) + "]");
            loaded = LoadTree(bytes, static_cast<int32_t>(size));
        } catch (...) {
            // bytes is still null if the failure came before the allocation; the file is open on
            // every path into this handler.
            arbFreeArray(bytes);
            std::fclose(file);
            throw;
        }
        arbFreeArray(bytes);
        // A failed close turns the answer to false even when the tree itself was loaded.
        if (std::fclose(file) != 0) {
            loaded = false;
            throw std::runtime_error("fclose failed on '" + std::string(path) + "' [" + SystemText(errno) + "]");
        }
    });
    return finished && loaded;
}

// Saving needs the transient data, so it has to happen before DeleteTransientData, and Clone is
// bound by the same rule. The early refusals answer null with length 0. Clone shows how the buffer
// is released: with arbFreeArray.
unsigned char* CArboraRT::SaveTree(int32_t& length)
{
    length = 0;
    if (!Usable())
        return nullptr;
    if (!m_pTreeEngine->m_bTransientIntact) {
        SetError("cannot Save() after DeleteTransientData() is called");
        return nullptr;
    }
    unsigned char* bytes = nullptr;
    arbGuard("CArboraRT::SaveTree", [&] { bytes = Save(length); });
    return bytes;
}

bool CArboraRT::Compute(const float* transform, uint32_t seed, bool compositeStrips)
{
    if (!Usable())
        return false;
    // A repeated call changes nothing and answers true, but leaves an error text. The flag is set
    // at the end of ComputeSteps, so a run that threw can be tried again.
    if (m_bComputed) {
        SetError("Compute() called more than once for single tree model (ignored)");
        return true;
    }
    return arbGuard("CArboraRT::Compute", [&] { ComputeSteps(transform, seed, compositeStrips); });
}

// The order of the steps carries the result: growth fills the geometry, leaf tables precede leaf
// lighting and building, strips are combined before Finalize, and the transform comes before the
// extents are measured. Branch and frond geometry may be absent, so they are tested at each use;
// leaf geometry is used unchecked.
void CArboraRT::ComputeSteps(const float* transform, uint32_t seed, bool compositeStrips)
{
    arbKit().m_pCurrentFrond = m_pFrondEngine;
    // Branches read the lighting of the tree being grown, not of the last one constructed.
    arbKit().m_pCurrentLighting = m_pLightingEngine;
    m_pTreeEngine->SetSeed(static_cast<int32_t>(seed));
    m_pTreeEngine->Compute(m_fLeafSizeIncrease);
    if (m_pFrondEngine && m_pFrondGeometry)
        m_pFrondEngine->Compute(m_pFrondGeometry, m_pLightingEngine);

    SArbLeafInfo& leaves = m_pTreeEngine->m_cLeafInfo;
    leaves.BuildTables(static_cast<int32_t>(leaves.m_aMaps.size()));
    if (m_pLightingEngine->m_nLeafMethod == 1)
        LightLeaves();
    const SArbWindInfo& wind = m_pTreeEngine->m_cWind;
    m_pWindEngine->SetRockParameters(wind.m_afParameters[0], wind.m_afParameters[1], wind.m_fStrength);

    m_pLeafGeometry->Build(*m_pTreeEngine, m_fLeafSizeIncrease);
    const int32_t leafLevels = m_pLeafGeometry->LevelCount();
    arbFreeArray(m_pLeafLevels);
    // Cleared before the new allocation, so that if it throws, ReleaseModel does not free the old
    // array a second time.
    m_pLeafLevels = nullptr;
    m_pLeafLevels = arbNewArray<SGeometry::SLeaf>(leafLevels);
    if (m_pTexCoords) {
        const SEmbeddedTexCoords& t = *m_pTexCoords;
        // Each map takes 8 floats, so map 2 starts at float 16.
        for (int32_t map = 0; map < t.m_nNumLeafMaps && t.m_pLeafTexCoords; ++map)
            m_pLeafGeometry->SetTextureCoords(map, t.m_pLeafTexCoords + 8 * static_cast<size_t>(map));
        for (int32_t map = 0; map < t.m_nNumFrondMaps && t.m_pFrondTexCoords && m_pFrondGeometry; ++map)
            ApplyFrondMapTexCoords(*m_pFrondGeometry, map, t.m_pFrondTexCoords + 8 * static_cast<size_t>(map),
                                   arbKit().m_bTextureFlip);
    }

    if (compositeStrips) {
        if (m_pBranchGeometry)
            m_pBranchGeometry->CombineStrips();
        if (m_pFrondGeometry)
            m_pFrondGeometry->CombineStrips();
    }
    if (m_pBranchGeometry)
        m_pBranchGeometry->Finalize();
    if (m_pFrondGeometry)
        m_pFrondGeometry->Finalize();

    m_anLevelCounts[0] = m_pBranchGeometry ? m_pBranchGeometry->LevelCount() : 0;
    m_anLevelCounts[1] = m_pFrondGeometry ? m_pFrondGeometry->LevelCount() : 0;
    m_anLevelCounts[2] = leafLevels;
    // Entries 1 and 2 are chosen so that n - 1 fades of width h, or n of them, fill the range 0 to
    // 1 together with n - 1 gaps. With 3 levels and h = 0.1 the gaps are 0.4 and 0.35, and entries
    // 3 and 4, each one fade further, are 0.5 and 0.45.
    const float h = 2.0f * m_fTransition;
    m_afLeafFade[0] = h;
    if (leafLevels > 1) {
        const float n = static_cast<float>(leafLevels);
        m_afLeafFade[1] = (1.0f - (n - 1.0f) * h) / (n - 1.0f);
        m_afLeafFade[2] = (1.0f - n * h) / (n - 1.0f);
    } else {
        // A single level has nothing to fade to, and the formulas above would divide by zero.
        m_afLeafFade[1] = 1.0f;
        m_afLeafFade[2] = 1.0f;
    }
    m_afLeafFade[3] = m_afLeafFade[1] + h;
    m_afLeafFade[4] = m_afLeafFade[2] + h;

    if (transform) {
        if (m_pBranchGeometry)
            m_pBranchGeometry->Transform(transform);
        m_pLeafGeometry->Transform(transform);
        if (m_pFrondGeometry)
            m_pFrondGeometry->Transform(transform);
        TransformCollisionObjects(transform);
    }

    // Measured after the transform, so the bounds describe the tree as it was placed.
    arbRegion box;
    if (m_pBranchGeometry)
        m_pBranchGeometry->ExpandExtents(box);
    m_pLeafGeometry->ExpandExtents(box);
    if (m_pFrondGeometry)
        m_pFrondGeometry->ExpandExtents(box);
    for (int i = 0; i < 3; ++i) {
        m_pBounds[i] = box.m_cMin[i];
        m_pBounds[3 + i] = box.m_cMax[i];
    }
    // Twice the distance from the z axis to the farthest corner of the box, which covers the tree
    // at any turn about that axis. A box with x from -3 to 1 and y from -4 to 2 has its farthest
    // corner at (-3, -4), distance 5, so the width is about 10. An unset box gives 0.
    float width = 0.0f;
    if (box.IsSet()) {
        for (float x : {box.m_cMin[0], box.m_cMax[0]})
            for (float y : {box.m_cMin[1], box.m_cMax[1]})
                width = std::max(width, arbApproxSqrt(x * x + y * y));
        width *= 2.0f;
    }
    m_pBounds[6] = width;
    ComputeProjectedShadow();
    if (m_pTexCoords && m_bHorizontalBillboard)
        ComputeHorizontalCorners();
    // Set last, so that the geometry deletions, which test it, act only on a tree whose steps all
    // finished.
    m_bComputed = true;
}

void CArboraRT::DeleteTransientData()
{
    if (!Usable())
        return;
    if (!m_pTreeEngine->m_bTransientIntact) {
        SetError("DeleteTransientData() called with no intact transient data");
        return;
    }
    arbGuard("CArboraRT::DeleteTransientData", [this] { m_pTreeEngine->DeleteTransientData(); });
}

void CArboraRT::DeleteBranchGeometry()
{
    if (!Usable() || !m_bComputed || Shared())
        return;
    arbDelete(m_pBranchGeometry);
    m_pBranchGeometry = nullptr;
    // The tree engine holds the same pointer from its construction and must not keep it.
    m_pTreeEngine->m_pBranchGeometry = nullptr;
}

void CArboraRT::DeleteFrondGeometry()
{
    if (!Usable() || !m_bComputed || Shared())
        return;
    arbDelete(m_pFrondGeometry);
    m_pFrondGeometry = nullptr;
    // Method 1 is CPU wind for fronds; in that case the frond engine is kept although the geometry
    // is gone.
    if (m_pWindEngine->m_anMethods[1] != 1 && m_pFrondEngine) {
        if (arbKit().m_pCurrentFrond == m_pFrondEngine)
            arbKit().m_pCurrentFrond = nullptr;
        arbDelete(m_pFrondEngine);
        m_pFrondEngine = nullptr;
    }
}

void CArboraRT::DeleteLeafGeometry()
{
    if (!Usable() || !m_bComputed || Shared())
        return;
    // With CPU leaf wind the records stay, and the blocks below stay filled too, since they are
    // reset only once the records are freed.
    if (m_pWindEngine->m_anMethods[2] != 1)
        m_pLeafGeometry->FreeLodRecords();
    // The blocks point into the records.
    if (m_pLeafGeometry->Freed())
        for (int64_t k = 0; k < arbCountOf(m_pLeafLevels); ++k)
            m_pLeafLevels[k] = SGeometry::SLeaf();
}

// The caller owns the instance and deletes it. One that could not register is deleted here, and
// the answer is null.
CArboraRT* CArboraRT::MakeInstance()
{
    if (!Usable())
        return nullptr;
    CArboraRT* instance = nullptr;
    arbGuard("CArboraRT::MakeInstance", [&] {
        instance = new CArboraRT(this);
        if (!instance->m_bRegistered) {
            delete instance;
            instance = nullptr;
        }
    });
    return instance;
}

// Null for a tree that is no instance, and also for an instance whose source has been deleted.
CArboraRT* CArboraRT::InstanceOf() const
{
    return m_pInstance ? m_pInstance->m_pSource : nullptr;
}

// Copies by saving to memory and loading into a new tree, so the copy has its own model and
// reference count, unlike an instance. It answers null when the tree can no longer be saved or the
// load fails.
CArboraRT* CArboraRT::Clone()
{
    if (!Usable())
        return nullptr;
    CArboraRT* copy = nullptr;
    arbGuard("CArboraRT::Clone", [&] {
        int32_t length = 0;
        unsigned char* bytes = SaveTree(length);
        if (!bytes)
            return;
        CArboraRT* tree = nullptr;
        try {
            tree = new CArboraRT;
        } catch (...) {
            arbFreeArray(bytes);
            throw;
        }
        if (tree->m_bRegistered && tree->LoadTree(bytes, length))
            copy = tree;
        else
            delete tree;
        arbFreeArray(bytes);
    });
    return copy;
}

void CArboraRT::NotifyAllTreesOfEvent(int32_t event)
{
    SArbKit& kit = arbKit();
    // With no tree there is nothing to notify; the list is made by the first tree.
    if (!kit.m_pTrees)
        return;
    // Listed trees are registered ones, so their leaf geometry and billboard exist. Event 0 marks
    // wind results stale, event 1 invalidates leaves and billboard, and other values do nothing.
    for (CArboraRT* tree : *kit.m_pTrees) {
        if (event == 0) {
            tree->MarkWindStale();
        } else if (event == 1) {
            tree->m_pLeafGeometry->Invalidate();
            tree->m_pBillboard->m_bValid = false;
        }
    }
}

// Points into the kit's string, so the text holds only until the next error is set or cleared;
// copy it to keep it.
const char* CArboraRT::GetCurrentError()
{
    return arbKit().m_strError.c_str();
}

const char* CArboraRT::ResetError()
{
    arbKit().m_strError.clear();
    return arbKit().m_strError.c_str();
}

void CArboraRT::SetError(const char* text)
{
    arbKit().m_strError = text ? text : "";
}

const char* CArboraRT::Version()
{
    return "Arbora RT 4.2 (Windows PC, +Z up)";
}

void CArboraRT::SetAllocator(CArboraAllocator* allocator)
{
    // Spare blocks came from the heap and have to return there before another allocator takes
    // over. Other blocks still held are not moved, so the change belongs at a time when none are.
    ReleaseSpareBlocks(arbKit());
    arbKit().m_pAllocator = allocator;
}

// Sums the sizes as requested: headers, rounding and spare blocks are left out, while the 8-byte
// prefix of counted arrays is included.
int64_t CArboraRT::GetAllocatedBytes()
{
    return arbKit().m_nAllocatedBytes;
}

void CArboraRT::SetPreallocation(int32_t option)
{
    arbKit().m_nPreallocation = option;
}

int32_t CArboraRT::GetPreallocation()
{
    return arbKit().m_nPreallocation;
}

void CArboraRT::SetDropToBillboard(bool on)
{
    arbKit().m_bDropToBillboard = on;
}

// ComputeSteps reads this when it applies frond texture coordinates, so it has to be set before
// Compute to affect them.
void CArboraRT::SetTextureFlip(bool on)
{
    arbKit().m_bTextureFlip = on;
}

bool CArboraRT::GetTextureFlip()
{
    return arbKit().m_bTextureFlip;
}
