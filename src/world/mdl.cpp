/*
 * Turns a model file image into a tree of objects, and a tree back into such an image. Reading
 * checks the header, the sections, then the records and their links, and only afterwards makes
 * objects, so the making passes use offsets and indices without testing them again. Objects are
 * made in one pass and linked in a second. Writing walks the tree once to number its nodes, fills
 * flat records using those numbers, lays out the sections and copies the data out. Both directions
 * apply the same limits on depth and node count.
 */
#include "world/mdl.h"
#include "world/ob_local.h"
#include "core/str.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Dividing the room left, instead of multiplying count by unit, keeps the test free of overflow.
// With a 1000-byte file, offset 64 and 240-byte units, (1000 - 64) / 240 leaves room for 3
// records. The offset is compared with fileSize first so that the subtraction can't wrap. An empty
// section passes whatever its offset is.
bool inside(uint64_t offset, uint64_t count, uint64_t unit, uint64_t fileSize, uint64_t headerSize)
{
    if (count == 0)
        return true;
    return offset >= headerSize && offset <= fileSize && count <= (fileSize - offset) / unit;
}

// Whether every one of count 16-bit indices (unaligned) is below limit. The largest of each
// block of 64 is taken without a branch, so the compiler can use vector maxima.
bool indicesBelow(const uint8_t* bytes, uint64_t count, uint64_t limit)
{
    if (limit > 0xFFFF)
        return true;
    constexpr uint64_t kBlock = 64;
    uint64_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        uint16_t block[kBlock];
        std::memcpy(block, bytes + i * 2, sizeof block);
        uint16_t most = 0;
        for (uint64_t k = 0; k < kBlock; ++k)
            most = block[k] > most ? block[k] : most;
        // Testing once per block still stops a bad file early. Of 150 indices, two blocks cover
        // 128 and the loop below takes the other 22 one by one.
        if (most >= limit)
            return false;
    }
    for (; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, bytes + i * 2, 2);
        if (v >= limit)
            return false;
    }
    return true;
}

// The text at a string offset; null for MDL_NONE; false when it isn't a terminated text inside
// the block.
bool stringAt(const char* block, uint32_t size, uint32_t offset, const char** out)
{
    *out = nullptr;
    if (offset == MDL_NONE)
        return true;
    // The offset test must come first: it keeps size - offset from wrapping, and that difference
    // stops memchr at the end of the block.
    if (offset >= size || !std::memchr(block + offset, 0, size - offset))
        return false;
    *out = block + offset;
    return true;
}

// Every node reached exactly once from node 0, depth bounded; parents filled in (chain
// members take their head's parent, as instancing does).
bool checkLinks(const MdlNode* nodes, uint32_t count, std::vector<int32_t>& parent)
{
    auto valid = [&](int32_t i) { return i >= -1 && i < int32_t(count); };
    // All links are range-checked before the walk, which then indexes nodes without further tests.
    // -1 is the only negative value let through, so n >= 0 is enough to end a list.
    for (uint32_t i = 0; i < count; ++i)
        if (!valid(nodes[i].child) || !valid(nodes[i].sibling) || !valid(nodes[i].chain))
            return false;
    if (nodes[0].sibling != -1)
        return false;
    std::vector<uint8_t> seen(count, 0);
    parent.assign(count, -1);
    // (node, parent, depth) of each sibling list still to walk.
    struct Item {
        int32_t node, parent, depth;
    };
    // An explicit stack keeps the depth of a file's tree off the call stack. The root has depth 0,
    // so depth 200 is still accepted and 201 is refused.
    std::vector<Item> stack{{0, -1, 0}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.depth > MDL_MAX_DEPTH)
            return false;
        for (int32_t n = it.node; n >= 0; n = nodes[n].sibling) {
            for (int32_t c = n; c >= 0; c = nodes[c].chain) {
                // A second visit means a cycle or a node shared by two links. Refusing it also
                // guarantees that the walk ends, since each step marks a new node.
                if (seen[c])
                    return false;
                seen[c] = 1;
                // If node 0 has child 1, and 1 has sibling 2 and chain member 3, then 1, 2 and 3
                // all get parent 0. Children hang from the exact chain member that links to them,
                // not from the chain's head.
                parent[c] = it.parent;
                if (nodes[c].child >= 0)
                    stack.push_back({nodes[c].child, c, it.depth + 1});
            }
            if (it.node == 0)
                break; // the root's sibling is checked above
        }
    }
    // A node that no link reaches is an error too; it would otherwise become an object outside the
    // tree that the caller receives.
    for (uint8_t s : seen)
        if (!s)
            return false;
    return true;
}

void fill3(float* dst, const float* src) { std::memcpy(dst, src, 3 * sizeof(float)); }

} // namespace

// Returns string literals, so the caller has nothing to free. Values outside the enum get the last
// text.
const char* mdlErrorText(int error)
{
    switch (error) {
    case MDL_OK: return "ok";
    case MDL_ERR_SHORT: return "file too short";
    case MDL_ERR_MAGIC: return "not a model file";
    case MDL_ERR_VERSION: return "other format version";
    case MDL_ERR_RANGE: return "record outside the file";
    case MDL_ERR_LINK: return "broken node links";
    case MDL_ERR_MEMORY: return "out of memory";
    case MDL_ERR_EMPTY: return "no nodes";
    }
    return "unknown error";
}

// The length is tested before the header is copied, and magic and version before any other field
// is relied on. The stamp may be null, and is written only on success.
int mdlReadStamp(const uint8_t* data, size_t size, MdlStamp* stamp)
{
    if (!data || size < sizeof(MdlHeader))
        return MDL_ERR_SHORT;
    MdlHeader h;
    std::memcpy(&h, data, sizeof h);
    if (std::memcmp(h.magic, MDL_MAGIC, 4) != 0)
        return MDL_ERR_MAGIC;
    if (h.version != MDL_VERSION || h.headerSize != sizeof(MdlHeader))
        return MDL_ERR_VERSION;
    // The sizes must match exactly, so extra bytes after the stated end are refused with the same
    // error as a cut-off file.
    if (h.fileSize != size)
        return MDL_ERR_SHORT;
    if (stamp) {
        stamp->sourceSize = h.sourceSize;
        stamp->sourceTime = h.sourceTime;
    }
    return MDL_OK;
}

// Resets the model first and fills it only at the very end, so every error return leaves it empty.
// The checks up to checkLinks allocate no objects; from there on, only running out of memory can
// fail.
int mdlRead(const uint8_t* data, size_t size, MdlModel* out, bool shareImage)
{
    *out = MdlModel{};
    MdlStamp stamp;
    if (int e = mdlReadStamp(data, size, &stamp); e != MDL_OK)
        return e;
    MdlHeader h;
    std::memcpy(&h, data, sizeof h);
    const uint64_t fs = h.fileSize, hs = sizeof(MdlHeader);
    if (h.nodeCount == 0)
        return MDL_ERR_EMPTY;
    // The node limit also keeps node numbers well within the int32_t used for links.
    if (h.nodeCount > MDL_MAX_NODES || !inside(h.nodeOffset, h.nodeCount, sizeof(MdlNode), fs, hs) ||
        !inside(h.vertexOffset, h.vertexCount, sizeof(OB_VERTEX), fs, hs) ||
        !inside(h.indexOffset, h.indexCount, 2, fs, hs) ||
        !inside(h.dofOffset, h.dofCount, sizeof(DOF_PARAMS), fs, hs) || !inside(h.stringOffset, h.stringSize, 1, fs, hs))
        return MDL_ERR_RANGE;

    // Copies, so nothing below reads unaligned records in the image.
    std::vector<MdlNode> nodes(h.nodeCount);
    std::memcpy(nodes.data(), data + h.nodeOffset, size_t(h.nodeCount) * sizeof(MdlNode));
    const char* strings = reinterpret_cast<const char*>(data + h.stringOffset);
    const uint8_t* indexBytes = data + h.indexOffset;

    for (const MdlNode& n : nodes) {
        const char* s;
        // This pass only validates the four texts and drops the pointers. The making pass below
        // looks them up again and can ignore stringAt's result because of it.
        if (!stringAt(strings, h.stringSize, n.name, &s) || !stringAt(strings, h.stringSize, n.comment, &s) ||
            !stringAt(strings, h.stringSize, n.material, &s) || !stringAt(strings, h.stringSize, n.texture, &s))
            return MDL_ERR_RANGE;
        if (n.dof < -1 || n.dof >= int64_t(h.dofCount))
            return MDL_ERR_RANGE;
        // The sums are widened to 64 bits, as two large 32-bit values could otherwise wrap round
        // and appear to fit.
        if (uint64_t(n.vertexFirst) + n.vertexCount > h.vertexCount ||
            uint64_t(n.indexFirst) + uint64_t(n.triangleCount) * 3 > h.indexCount)
            return MDL_ERR_RANGE;
        // Indices count from the node's own first vertex, so the limit is its vertexCount, not the
        // section's. A node with triangles but no vertices therefore fails here.
        if (!indicesBelow(indexBytes + uint64_t(n.indexFirst) * 2, uint64_t(n.triangleCount) * 3, n.vertexCount))
            return MDL_ERR_RANGE;
    }
    std::vector<int32_t> parent;
    if (!checkLinks(nodes.data(), h.nodeCount, parent))
        return MDL_ERR_LINK;

    // Stays null for a file without DOF parameters. The range check above then allows no node a
    // dof other than -1.
    DOF_PARAMS* dofs = nullptr;
    if (h.dofCount) {
        dofs = new (std::nothrow) DOF_PARAMS[h.dofCount];
        if (!dofs)
            return MDL_ERR_MEMORY;
        std::memcpy(dofs, data + h.dofOffset, size_t(h.dofCount) * sizeof(DOF_PARAMS));
    }

    // Sharing is all or nothing: both sections must be aligned in memory for their element types,
    // which depends on the address of the image as well as on the offsets. Otherwise every node
    // gets copies, and out->sharesImage reports which way it went.
    const bool share = shareImage && reinterpret_cast<uintptr_t>(data + h.vertexOffset) % alignof(OB_VERTEX) == 0 &&
                       reinterpret_cast<uintptr_t>(data + h.indexOffset) % alignof(uint16_t) == 0;
    std::vector<OBJECT*> made(h.nodeCount, nullptr);
    // Undoes a partly built model. Links are set only after the making loop, so the objects are
    // still separate here and each is deleted on its own. They go before the DOF table because
    // their DOF_NODEs may point into it.
    auto fail = [&] {
        for (OBJECT* o : made)
            if (o)
                obDeleteObject(o);
        delete[] dofs;
        return MDL_ERR_MEMORY;
    };
    for (uint32_t i = 0; i < h.nodeCount; ++i) {
        const MdlNode& n = nodes[i];
        OBJECT* o = obNewWorldObject();
        if (!o)
            return fail();
        made[i] = o;
        const char *name, *comment, *material, *texture;
        stringAt(strings, h.stringSize, n.name, &name);
        stringAt(strings, h.stringSize, n.comment, &comment);
        stringAt(strings, h.stringSize, n.material, &material);
        stringAt(strings, h.stringSize, n.texture, &texture);
        if (name)
            obSetName(o, name);
        if (comment && !obSetComment(o, comment))
            return fail();
        o->materialName = material ? strIntern(material) : nullptr;
        o->textureName = texture ? strIntern(texture) : nullptr;
        o->flags = n.flags;
        o->flags2 = n.flags2;
        o->flags3 = n.flags3;
        std::memcpy(o->matrix, n.matrix, sizeof o->matrix);
        fill3(o->position, n.position);
        fill3(o->sphereCentre, n.sphereCentre);
        o->radiusSq = n.radiusSq;
        fill3(o->boundsCentre, n.boundsCentre);
        fill3(o->boxMin, n.boxMin);
        fill3(o->boxMax, n.boxMax);
        // The file stores one box; the second and the local box start out as copies of it.
        fill3(o->boxMin2, n.boxMin);
        fill3(o->boxMax2, n.boxMax);
        fill3(o->localMin, n.boxMin);
        fill3(o->localMax, n.boxMax);
        for (int k = 0; k < 3; ++k) {
            // The offsets are the box corners relative to the bounds centre: a centre of 10 with a
            // box from 7 to 13 gives -3 and 3.
            o->boxOffsetMin[k] = n.boxMin[k] - n.boundsCentre[k];
            o->boxOffsetMax[k] = n.boxMax[k] - n.boundsCentre[k];
        }
        o->lodOutSq = n.lodOutSq;
        o->lodInSq = n.lodInSq;
        fill3(o->lodCentre, n.lodCentre);
        o->distMinSq = n.distMinSq;
        o->distMaxSq = n.distMaxSq;
        o->priority = n.priority;
        o->featureId = n.featureId;
        o->surfaceCode = n.surfaceCode;
        o->depthBias = n.depthBias;
        o->alphaRef = n.alphaRef;
        o->drawSetting = n.drawSetting;
        o->materialIndex = n.materialIndex;
        o->textureIndex = n.textureIndex;
        o->alpha = n.alpha;
        o->component = n.component;
        o->poolNodeFlags = uint8_t(n.nodeFlags);
        o->vertexCount = n.vertexCount;
        o->triangleCount = n.triangleCount;
        // Not stored in the file but derived, three per triangle.
        o->indexCount = int32_t(n.triangleCount) * 3;
        const uint8_t* vsrc = data + h.vertexOffset + uint64_t(n.vertexFirst) * sizeof(OB_VERTEX);
        const uint8_t* isrc = indexBytes + uint64_t(n.indexFirst) * 2;
        if (share) {
            // Read-only model arrays in the image the pool keeps.
            o->flags2 |= OBJECT2_SHAREDVERTS;
            if (n.vertexCount)
                o->baseVertices = reinterpret_cast<OB_VERTEX*>(const_cast<uint8_t*>(vsrc));
            if (n.triangleCount)
                o->indices = reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(isrc));
        } else {
            o->flags2 &= ~OBJECT2_SHAREDVERTS; // the arrays below are the node's own
            if (n.vertexCount) {
                o->baseVertices = new (std::nothrow) OB_VERTEX[n.vertexCount]; // filled just below
                if (!o->baseVertices)
                    return fail();
                // The ownership bit is set only once the allocation has succeeded, so a failure
                // never leaves a claim on an array that doesn't exist.
                o->owned_ |= OB_OWN_BASE;
                std::memcpy(o->baseVertices, vsrc, size_t(n.vertexCount) * sizeof(OB_VERTEX));
            }
            if (n.triangleCount) {
                o->indices = new (std::nothrow) uint16_t[size_t(n.triangleCount) * 3];
                if (!o->indices)
                    return fail();
                o->owned_ |= OB_OWN_INDICES;
                // Six bytes per triangle: three 16-bit indices.
                std::memcpy(o->indices, isrc, size_t(n.triangleCount) * 6);
            }
        }
        // A node flagged OBJECT_DOF gets a DOF_NODE even without parameters in the file; its
        // params pointer is then null.
        if (n.dof >= 0 || (n.flags & OBJECT_DOF)) {
            o->dof = new (std::nothrow) DOF_NODE{};
            if (!o->dof)
                return fail();
            // Points into the common table, and several nodes may share one entry. The table must
            // therefore outlive the tree.
            o->dof->params = n.dof >= 0 ? &dofs[n.dof] : nullptr;
        }
    }
    // Linking needs a pass of its own because a link may name a node with a higher number, which
    // didn't exist yet while the objects were being made. Parents come from checkLinks, as the
    // file doesn't store them.
    for (uint32_t i = 0; i < h.nodeCount; ++i) {
        const MdlNode& n = nodes[i];
        OBJECT* o = made[i];
        o->child = n.child >= 0 ? made[n.child] : nullptr;
        o->sibling = n.sibling >= 0 ? made[n.sibling] : nullptr;
        o->chain = n.chain >= 0 ? made[n.chain] : nullptr;
        o->parent = parent[i] >= 0 ? made[parent[i]] : nullptr;
    }
    out->root = made[0];
    out->dofParams = dofs;
    out->dofCount = int(h.dofCount);
    out->stamp = stamp;
    out->sharesImage = share;
    return MDL_OK;
}

namespace {

// Collects what the flat file needs from a pointer tree: a number for each object, plus DOF
// parameters and texts with repeats removed. An object's number is its position in order, which
// becomes its node index in the file.
struct Writer {
    std::vector<const OBJECT*> order;
    std::unordered_map<const OBJECT*, int32_t> index;
    // Keyed by address: nodes that share one parameter block share one entry, while equal blocks
    // at different addresses are stored separately.
    std::unordered_map<const DOF_PARAMS*, int32_t> dofIndex;
    std::vector<DOF_PARAMS> dofs;
    std::string strings;
    std::unordered_map<std::string, uint32_t> stringIndex;

    // Returns false for an object that already has a number, which is how the walk in mdlWrite
    // notices a cycle or a shared node.
    bool add(const OBJECT* o)
    {
        if (index.count(o))
            return false;
        index[o] = int32_t(order.size());
        order.push_back(o);
        return true;
    }

    // Returns the offset of a text in the string section, appending it only the first time.
    // Storing "ab" and then "c" gives offsets 0 and 3, and a second "ab" gives 0 again. A null
    // pointer becomes MDL_NONE, whereas an empty text gets a real offset, so the two stay
    // distinct.
    uint32_t text(const char* s)
    {
        if (!s)
            return MDL_NONE;
        auto it = stringIndex.find(s);
        if (it != stringIndex.end())
            return it->second;
        uint32_t at = uint32_t(strings.size());
        strings.append(s);
        strings.push_back('\0');
        stringIndex.emplace(s, at);
        return at;
    }

    // The map's at() throws for an object that was never added, so the walk must be finished
    // before links are taken.
    int32_t link(const OBJECT* o) const { return o ? index.at(o) : -1; }
};

} // namespace

// Clears the output first and sizes it only after the last check, so an error always leaves it
// empty.
int mdlWrite(const OBJECT* root, const MdlStamp& stamp, std::vector<uint8_t>& out)
{
    out.clear();
    if (!root)
        return MDL_ERR_EMPTY;
    Writer w;
    // Breadth over sibling lists, chains with their heads; depth bounded as the reader wants.
    struct Item {
        const OBJECT* node;
        int depth;
        bool isRoot;
    };
    std::vector<Item> stack{{root, 0, true}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.depth > MDL_MAX_DEPTH)
            return MDL_ERR_RANGE;
        // For the root, the loop ends after one round, which leaves its siblings out. Since the
        // root is also the first object added, it gets number 0, as the reader requires.
        for (const OBJECT* n = it.node; n; n = it.isRoot ? nullptr : n->sibling)
            for (const OBJECT* c = n; c; c = c->chain) {
                if (!w.add(c))
                    return MDL_ERR_LINK;
                if (c->child)
                    stack.push_back({c->child, it.depth + 1, false});
            }
    }
    if (w.order.size() > MDL_MAX_NODES)
        return MDL_ERR_RANGE;

    std::vector<MdlNode> nodes(w.order.size());
    uint64_t vertexCount = 0, indexCount = 0;
    for (size_t i = 0; i < w.order.size(); ++i) {
        const OBJECT* o = w.order[i];
        MdlNode& n = nodes[i];
        n = MdlNode{};
        n.name = w.text(o->name);
        n.comment = w.text(o->comment);
        n.material = w.text(o->materialName);
        n.texture = w.text(o->textureName);
        n.child = w.link(o->child);
        // The root may have siblings in memory, but they were not walked and have no number, and
        // the reader refuses a node 0 with a sibling.
        n.sibling = i == 0 ? -1 : w.link(o->sibling);
        n.chain = w.link(o->chain);
        n.dof = -1;
        if (o->dof && o->dof->params) {
            // emplace leaves an existing entry alone and returns it, so parameters are appended
            // only at their first use and later nodes reuse that index.
            auto [it, fresh] = w.dofIndex.emplace(o->dof->params, int32_t(w.dofs.size()));
            if (fresh)
                w.dofs.push_back(*o->dof->params);
            n.dof = it->second;
        }
        n.flags = o->flags;
        // These bits are not carried into the file. OBJECT2_SHAREDVERTS in particular is decided
        // afresh by mdlRead, depending on whether it shares the image.
        n.flags2 = o->flags2 & ~(OBJECT2_SHAREDVERTS | OBJECT2_MESHRECORD | OBJECT2_POOL);
        n.flags3 = o->flags3;
        std::memcpy(n.matrix, o->matrix, sizeof n.matrix);
        fill3(n.position, o->position);
        fill3(n.sphereCentre, o->sphereCentre);
        n.radiusSq = o->radiusSq;
        fill3(n.boundsCentre, o->boundsCentre);
        fill3(n.boxMin, o->boxMin);
        fill3(n.boxMax, o->boxMax);
        n.lodOutSq = o->lodOutSq;
        n.lodInSq = o->lodInSq;
        fill3(n.lodCentre, o->lodCentre);
        n.distMinSq = o->distMinSq;
        n.distMaxSq = o->distMaxSq;
        n.priority = o->priority;
        n.featureId = o->featureId;
        n.surfaceCode = o->surfaceCode;
        n.depthBias = o->depthBias;
        n.alphaRef = o->alphaRef;
        n.drawSetting = o->drawSetting;
        n.materialIndex = o->materialIndex;
        n.textureIndex = o->textureIndex;
        n.alpha = o->alpha;
        n.component = o->component;
        n.nodeFlags = o->poolNodeFlags;
        const OB_VERTEX* verts = o->baseVertices;
        // A count without an array behind it is written as 0, so the copy loops below never read
        // through a null pointer.
        n.vertexCount = verts ? o->vertexCount : 0;
        n.triangleCount = o->indices ? o->triangleCount : 0;
        // Each node starts where the previous one ended: nodes with 4 and 3 vertices get firsts 0
        // and 4, and the total is 7.
        n.vertexFirst = uint32_t(vertexCount);
        n.indexFirst = uint32_t(indexCount);
        vertexCount += n.vertexCount;
        indexCount += uint64_t(n.triangleCount) * 3;
    }
    const uint64_t nodeOffset = sizeof(MdlHeader);
    const uint64_t vertexOffset = nodeOffset + nodes.size() * sizeof(MdlNode);
    const uint64_t indexOffset = vertexOffset + vertexCount * sizeof(OB_VERTEX);
    // Rounds up to a multiple of 4, since an odd number of 16-bit indices ends halfway. One node
    // with 3 vertices and 3 indices puts the vertices at 304, the indices at 412 and their end at
    // 418, so DOF parameters start at 420.
    const uint64_t dofOffset = (indexOffset + indexCount * 2 + 3) & ~uint64_t(3);
    const uint64_t stringOffset = dofOffset + w.dofs.size() * sizeof(DOF_PARAMS);
    const uint64_t fileSize = stringOffset + w.strings.size();
    // Header fields are 32 bits wide. Once the whole size fits, so do the section offsets and
    // counts that are narrowed below.
    if (fileSize > 0xFFFFFFFFull)
        return MDL_ERR_RANGE;

    // An index past its node's vertices would make the file unreadable: refuse to write it.
    for (size_t i = 0; i < w.order.size(); ++i)
        for (uint32_t k = 0; k < uint32_t(nodes[i].triangleCount) * 3; ++k)
            if (w.order[i]->indices[k] >= nodes[i].vertexCount)
                return MDL_ERR_RANGE;

    // Filling with zeros gives the padding before the DOF section a fixed value.
    out.assign(size_t(fileSize), 0);
    MdlHeader h{};
    std::memcpy(h.magic, MDL_MAGIC, 4);
    h.version = MDL_VERSION;
    h.headerSize = sizeof(MdlHeader);
    h.fileSize = uint32_t(fileSize);
    h.nodeCount = uint32_t(nodes.size());
    h.nodeOffset = uint32_t(nodeOffset);
    h.vertexCount = uint32_t(vertexCount);
    h.vertexOffset = uint32_t(vertexOffset);
    h.indexCount = uint32_t(indexCount);
    h.indexOffset = uint32_t(indexOffset);
    h.dofCount = uint32_t(w.dofs.size());
    h.dofOffset = uint32_t(dofOffset);
    h.stringSize = uint32_t(w.strings.size());
    h.stringOffset = uint32_t(stringOffset);
    h.sourceSize = stamp.sourceSize;
    h.sourceTime = stamp.sourceTime;
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + nodeOffset, nodes.data(), nodes.size() * sizeof(MdlNode));
    for (size_t i = 0; i < w.order.size(); ++i) {
        const OBJECT* o = w.order[i];
        // Vertices and indices go to the places that the node records already state, so these
        // loops must use the same firsts and counts.
        if (nodes[i].vertexCount)
            std::memcpy(out.data() + vertexOffset + uint64_t(nodes[i].vertexFirst) * sizeof(OB_VERTEX), o->baseVertices,
                        size_t(nodes[i].vertexCount) * sizeof(OB_VERTEX));
        if (nodes[i].triangleCount)
            std::memcpy(out.data() + indexOffset + uint64_t(nodes[i].indexFirst) * 2, o->indices,
                        size_t(nodes[i].triangleCount) * 6);
    }
    // Empty sections are skipped, as an empty vector's data() may be null and memcpy needs valid
    // pointers even for zero bytes.
    if (!w.dofs.empty())
        std::memcpy(out.data() + dofOffset, w.dofs.data(), w.dofs.size() * sizeof(DOF_PARAMS));
    if (!w.strings.empty())
        std::memcpy(out.data() + stringOffset, w.strings.data(), w.strings.size());
    return MDL_OK;
}
