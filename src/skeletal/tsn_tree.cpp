// Tree conversion: a stored object tree rebuilt under this runtime's type definitions in one
// buffer, sized by a counting pass that makes the same reservations as the writing pass.
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

// Rebuilds an object tree under a destination type definition, matching members by name and
// placing the result in one buffer. ConvertTree drives the same walk twice through runPass: first
// without a buffer to add up reservations, then again to write. In the walk, convertReference
// makes the copy of an object, memberStep converts its members, and referencePass follows
// references whose types differ, which leads back to convertReference. The writing pass ends with
// a remap walk that moves leftover pointers onto the copies. Both passes must reserve the same
// amounts in the same order, or the writing pass would not fit the counted size.
#define TSN_MODULE "tessel_tree_conversion"

namespace {
constexpr tsnMemberDefinition member(int32_t type, const char* name, const tsnMemberDefinition* reference = nullptr,
                                     int32_t width = 0)
{
    return tsnMemberDefinition{type, name, reference, width, {0, 0, 0}, 0};
}
// Terminator of a member list. The walks have no count to go by and stop at EndMember, so a
// definition without it would be read past its end.
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};
// Conversion spends two levels per followed reference, one in convertReference and one in
// referencePass: the root enters at 0, an object it refers to at 2, the next at 4. The remap walk
// spends one level per reference.
constexpr int kMaxDepth = 256;  // nesting of references followed in one walk

#pragma pack(push, 1)
// Overlays a converted object of tsnOldCurveType, whose members follow each other without padding.
// Packed, Controls sits at offset 20 and the size is 28; natural 64-bit alignment would move it to
// 24 and make the size 32.
struct OldCurve {
    int32_t Degree;
    int32_t KnotCount;
    float* Knots;
    int32_t ControlCount;
    float* Controls;
};
#pragma pack(pop)
static_assert(sizeof(OldCurve) == 28);

// One pass: the context the member step sees, a work budget (a tree whose arrays are reached along
// many paths is converted once per path) and scratch for the counting pass's member steps.
struct Pass {
    // Must stay the first member, because passOf casts a pointer to this context back to the Pass
    // around it.
    tsnConversionContext Context;
    // Source object -> the source and destination type of its copy, so a pointer is only ever
    // redirected to a copy holding the type its referrer names.
    tsnPointerHash* CopySourceTypes;
    tsnPointerHash* CopyTypes;
    // Counts the objects converted so far in this pass, array elements and old curves included. A
    // repeated reference answered from the object map adds nothing.
    uint64_t Work;
    // Owned by the pass: memberStep grows it and runPass frees it when the walk ends, whether or
    // not the walk succeeded.
    uint8_t* Scratch;
    int32_t ScratchSize;
};
// Allows 1,048,576 conversions in one pass; the next one makes convertReference fail, which fails
// the whole pass.
constexpr uint64_t kWorkBudget = uint64_t(1) << 20;

Pass* passOf(tsnConversionContext* c)
{
    return reinterpret_cast<Pass*>(c);
}

tsnPointerHash* objectMap(tsnConversionContext* c)
{
    return static_cast<tsnPointerHash*>(c->ObjectMap);
}

// The hashes hold pointers both as keys and as values, so copies and type definitions pass through
// here as well as source objects.
uint64_t key(const void* p)
{
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

// Adds up the sizes of the source members on the way, so the address returned belongs to the first
// member whose name matches, ignoring case. With members of 4, 12 and 8 bytes the third is found
// at object + 16. On a miss *address is left untouched, so the caller must set it beforehand.
const tsnMemberDefinition* findSource(const tsnMemberDefinition* type, const uint8_t* object, const char* name,
                                      const uint8_t** address)
{
    if (!type)
        return nullptr;
    for (const tsnMemberDefinition* s = type; s->Type != EndMember; ++s) {
        if (tsnStringsEqualNoCase(s->Name, name)) {
            *address = object;
            return s;
        }
        object += tsnGetMemberSize(s);
    }
    return nullptr;
}

// Decides whether a reference can be left as it is. Two distinct definitions that match in layout
// still count as different when the destination contains tsnCurve2Type at some level, which forces
// a walk down to the curves. The very same definition on both sides, or null on both, is equal at
// once.
bool typesEqual(const tsnMemberDefinition* a, const tsnMemberDefinition* b)
{
    return a == b || (a && b && tsnTypesEqualExcept(a, b, tsnCurve2Type));
}

bool referencePass(tsnConversionContext* c, const tsnMemberDefinition* sourceType, const uint8_t* source,
                   const tsnMemberDefinition* destinationType, uint8_t* destination, int depth);

// The member step of one object. In the counting pass it runs into scratch memory so that text
// reservations happen in the same order as in the writing pass.
bool memberStep(tsnConversionContext* c, const tsnMemberDefinition* sourceType, const void* source,
                const tsnMemberDefinition* destinationType, void* destination)
{
    // The writing pass converts straight into the destination. The counting pass must not touch
    // destination, which may be a one-byte placeholder there.
    if (c->Writing) {
        tsnConvertObjectMembers(c, sourceType, source, destinationType, destination);
        return true;
    }
    Pass* pass = passOf(c);
    int32_t size = tsnGetTypeSize(destinationType);
    // The scratch buffer only grows, so one allocation serves many objects. Its old contents are
    // not carried over, since the member step's output is thrown away when counting.
    if (size > pass->ScratchSize) {
        void* scratch = TSN_ALLOCATE(8, uint64_t(size), TesselAllocationTemporary);
        if (!scratch)
            return false;
        // The old buffer is released only after the new one exists. If that allocation fails,
        // pass->Scratch still holds the old buffer and runPass frees it.
        if (pass->Scratch)
            TSN_DEALLOCATE(pass->Scratch);
        pass->Scratch = static_cast<uint8_t*>(scratch);
        pass->ScratchSize = size;
    }
    tsnConvertObjectMembers(c, sourceType, source, destinationType, pass->Scratch);
    return true;
}

// Converts one source object and reports its copy. With a null preset it reserves space and
// registers the copy; with a preset it fills the place the caller already owns, such as an array
// element. A null source succeeds with a null result, while false means the whole pass has to be
// given up.
bool convertReference(tsnConversionContext* c, const tsnMemberDefinition* sourceType, const void* source,
                      const tsnMemberDefinition* destinationType, uint8_t* preset, uint8_t** result, int depth)
{
    *result = nullptr;
    if (!source)
        return true;
    uint64_t mapped = 0;
    // A source object reached again by reference reuses its first copy, which preserves sharing. A
    // preset destination skips the lookup, because the content has to land at that exact place
    // even if a copy exists elsewhere.
    if (!preset && tsnPointerHashFind(objectMap(c), key(source), &mapped)) {
        *result = reinterpret_cast<uint8_t*>(uintptr_t(mapped));
        return true;
    }
    if (depth > kMaxDepth || ++passOf(c)->Work > kWorkBudget)
        return false;
    uint8_t* destination = preset;
    if (!destination) {
        // The copy is registered before its members are walked. In a cycle such as A to B and back
        // to A, the inner reference to A then finds the map entry instead of reserving a second
        // copy and recursing on.
        destination = tsnConversionReserve(c, tsnGetTypeSize(destinationType));
        if (!destination || !tsnPointerHashAdd(objectMap(c), key(source), key(destination)) ||
            !tsnPointerHashAdd(passOf(c)->CopySourceTypes, key(source), key(sourceType)) ||
            !tsnPointerHashAdd(passOf(c)->CopyTypes, key(source), key(destinationType)))
            return false;
    }
    // The member step comes first because referencePass then overwrites the reference members
    // whose types differ with pointers to converted copies. In the other order the member step
    // would run over those pointers.
    if (!memberStep(c, sourceType, source, destinationType, destination) ||
        !referencePass(c, sourceType, static_cast<const uint8_t*>(source), destinationType, destination, depth + 1))
        return false;
    *result = destination;
    return true;
}

// A curve stored as degree, knots and controls becomes a DaK32fC32f curve over the same arrays.
bool convertOldCurve(tsnConversionContext* c, const tsnMemberDefinition* sourceType, const uint8_t* source,
                     uint8_t* curveAddress, int depth)
{
    // Reserved ahead of the Writing test so that both passes count these 28 bytes. The curve built
    // below uses the block for its data, so it has to live in the output buffer and not on the
    // stack.
    uint8_t* block = tsnConversionReserve(c, 28);
    if (!block)
        return false;
    OldCurve old{};
    uint8_t* ignored = nullptr;
    // The stack object acts as a preset destination, so the old fields are gathered without
    // reserving or mapping a copy. The calling referencePass has already put source in VisitedSet,
    // so the nested one returns at once and leaves the knot and control pointers as the member
    // step set them.
    if (!convertReference(c, sourceType, source, tsnOldCurveType, reinterpret_cast<uint8_t*>(&old), &ignored, depth))
        return false;
    if (c->Writing) {
        // Controls are stored as a flat array, so 12 controls over 4 knots give dimension 3.
        // Without knots the dimension is 0 and the division is avoided.
        int32_t dimension = old.KnotCount > 0 ? old.ControlCount / old.KnotCount : 0;
        tessel_curve2 curve;
        tsnCurveInitDaK32fC32f(&curve, block, old.KnotCount, old.Degree, dimension, old.Knots, old.Controls);
        tsnStore(curveAddress, curve);
    }
    return true;
}

// Walks the destination members in order, finds each one's source by name and converts what it
// refers to when the types differ. Destination memory is written only under c->Writing;
// reservations are made in both passes. Each source address is walked once per pass, which also
// ends cycles.
bool referencePass(tsnConversionContext* c, const tsnMemberDefinition* sourceType, const uint8_t* source,
                   const tsnMemberDefinition* destinationType, uint8_t* destination, int depth)
{
    if (!source || !sourceType || !destinationType || tsnPointerHashContains(static_cast<tsnPointerHash*>(c->VisitedSet), key(source)))
        return true;
    if (depth > kMaxDepth || !tsnPointerHashAdd(static_cast<tsnPointerHash*>(c->VisitedSet), key(source), 1))
        return false;
    uint8_t* to = destination;
    for (const tsnMemberDefinition* d = destinationType; d->Type != EndMember; ++d) {
        const int32_t size = tsnGetMemberSize(d);
        const uint8_t* from = nullptr;
        const tsnMemberDefinition* s = findSource(sourceType, source, d->Name, &from);
        // A member without a source, or one whose kind changed, gets no reference work here and
        // stays as the member step left it. The offset still has to move past it, or the members
        // after it would be written at the wrong address.
        if (!s || s->Type != d->Type) {
            // A curve member with no source of that name means the source keeps degree, knots and
            // controls as members of its own. tsnIsCurveTail also requires the end marker right
            // after this member, so returning here skips no later one.
            if (!s && tsnIsCurveTail(d))
                return convertOldCurve(c, sourceType, source, to, depth);
            to += size;
            continue;
        }
        switch (d->Type) {
        case InlineMember:
            if (!typesEqual(s->ReferenceType, d->ReferenceType)) {
                // The two inline arrays may differ in width, and only elements present on both
                // sides are paired: widths 4 and 2 give n = 2. Each side advances by its own
                // element size, since the layouts differ.
                int32_t n = tsnGetMemberArrayCount(s) < tsnGetMemberArrayCount(d) ? tsnGetMemberArrayCount(s)
                                                                                    : tsnGetMemberArrayCount(d);
                for (int32_t k = 0; k < n; ++k)
                    if (!referencePass(c, s->ReferenceType, from + int64_t(k) * tsnGetMemberElementSize(s),
                                       d->ReferenceType, to + int64_t(k) * tsnGetMemberElementSize(d), depth + 1))
                        return false;
            }
            break;
        case ReferenceMember:
            // Equal types need no copy, and the pointer stays as the member step left it. The
            // remap walk may still redirect it if its target was copied by way of another
            // reference.
            if (!typesEqual(s->ReferenceType, d->ReferenceType)) {
                uint8_t* copy = nullptr;
                if (!convertReference(c, s->ReferenceType, tsnLoad<const void*>(from), d->ReferenceType, nullptr,
                                      &copy, depth + 1))
                    return false;
                if (c->Writing)
                    tsnStore<void*>(to, copy);
            }
            break;
        case ReferenceToArrayMember:
            if (!typesEqual(s->ReferenceType, d->ReferenceType)) {
                int32_t n = tsnLoad<int32_t>(from);
                // The count takes the first 4 bytes and the pointer follows directly at offset 4,
                // unaligned, which is why both go through tsnLoad.
                auto* array = tsnLoad<const uint8_t*>(from + 4);
                if (n > 0 && array) {
                    const int32_t sourceSize = tsnGetTypeSize(s->ReferenceType);
                    const int32_t destinationSize = tsnGetTypeSize(d->ReferenceType);
                    // Keeps the 32-bit product passed to tsnConversionReserve from overflowing.
                    // 100,000,000 elements of 24 bytes would need 2,400,000,000 bytes, above the
                    // limit of 2,147,483,644, and fail the pass.
                    if (int64_t(n) * destinationSize > 0x7ffffffc)
                        return false;
                    // The elements get one contiguous block, reserved before any element is
                    // converted, so whatever the elements refer to is reserved after it.
                    uint8_t* block = tsnConversionReserve(c, n * destinationSize);
                    if (!block)
                        return false;
                    if (c->Writing) {
                        tsnStore<int32_t>(to, n);
                        tsnStore<uint8_t*>(to + 4, block);
                    }
                    for (int32_t k = 0; k < n; ++k) {
                        uint8_t* ignored = nullptr;
                        // When counting, no element address is formed, and the one-byte scratch
                        // merely makes preset non-null. That stops convertReference from reserving
                        // each element a second time on top of the block; the byte itself is never
                        // written.
                        uint8_t* element = c->Writing ? block + int64_t(k) * destinationSize : nullptr;
                        uint8_t scratch[1];
                        if (!convertReference(c, s->ReferenceType, array + int64_t(k) * sourceSize, d->ReferenceType,
                                              element ? element : scratch, &ignored, depth + 1))
                            return false;
                    }
                }
            }
            break;
        case ArrayOfReferencesMember:
            if (!typesEqual(s->ReferenceType, d->ReferenceType)) {
                int32_t n = tsnLoad<int32_t>(from);
                auto* array = tsnLoad<const uint8_t*>(from + 4);
                if (n > 0 && array) {
                    if (int64_t(n) * 8 > 0x7ffffffc)
                        return false;
                    // The slots are 8-byte pointers, reserved as one block ahead of the objects
                    // they lead to. A null entry converts to a null copy, so positions in the
                    // array are kept.
                    uint8_t* slots = tsnConversionReserve(c, n * 8);
                    if (!slots)
                        return false;
                    if (c->Writing) {
                        tsnStore<int32_t>(to, n);
                        tsnStore<uint8_t*>(to + 4, slots);
                    }
                    for (int32_t k = 0; k < n; ++k) {
                        uint8_t* copy = nullptr;
                        if (!convertReference(c, s->ReferenceType, tsnLoad<const void*>(array + int64_t(k) * 8),
                                              d->ReferenceType, nullptr, &copy, depth + 1))
                            return false;
                        if (c->Writing)
                            tsnStore<uint8_t*>(slots + int64_t(k) * 8, copy);
                    }
                }
            }
            break;
        default:
            break;  // variants, variant arrays and strings stay shared with the source
        }
        to += size;
    }
    // Restricted to the writing pass because destination holds no converted data while counting.
    // The curve must have both a type and data before its format can be derived from the type.
    if (c->Writing && tsnTypesEqualWithNames(destinationType, tsnCurve2Type)) {
        tessel_curve2 curve = tsnLoad<tessel_curve2>(destination);
        if (curve.CurveDataType && curve.CurveData)
            tsnCurveSetFormatFromType(&curve);
    }
    return true;
}

// Frees the hashes on each way out of runPass. Remap stays null in a counting pass.
struct Hashes {
    tsnPointerHash* Map = nullptr;
    tsnPointerHash* Visited = nullptr;
    tsnPointerHash* Remap = nullptr;
    tsnPointerHash* SourceTypes = nullptr;
    tsnPointerHash* Types = nullptr;
    ~Hashes()
    {
        tsnFreePointerHash(Map);
        tsnFreePointerHash(Visited);
        tsnFreePointerHash(Remap);
        tsnFreePointerHash(SourceTypes);
        tsnFreePointerHash(Types);
    }
};

// The copy of the source object at p when it was converted from `sourceType` (null: any), with
// the copy's type; null when there is none.
void* copyOf(Pass* pass, const void* p, const tsnMemberDefinition* sourceType, const tsnMemberDefinition** copyType)
{
    uint64_t copy = 0, from = 0, type = 0;
    if (!p || !tsnPointerHashFind(objectMap(&pass->Context), key(p), &copy) ||
        !tsnPointerHashFind(pass->CopySourceTypes, key(p), &from) || !tsnPointerHashFind(pass->CopyTypes, key(p), &type))
        return nullptr;
    auto* fromType = reinterpret_cast<const tsnMemberDefinition*>(uintptr_t(from));
    // Types are compared with their names, so a copy made from a type with the same layout but
    // other member names is not accepted. *copyType is set only when a copy is returned.
    if (sourceType && fromType != sourceType && !tsnTypesEqualWithNames(fromType, sourceType))
        return nullptr;
    *copyType = reinterpret_cast<const tsnMemberDefinition*>(uintptr_t(type));
    return reinterpret_cast<void*>(uintptr_t(copy));
}

bool sameType(const tsnMemberDefinition* a, const tsnMemberDefinition* b)
{
    return a == b || (a && b && tsnTypesEqualWithNames(a, b));
}

bool remapObject(Pass* pass, const tsnMemberDefinition* type, uint8_t* object, int depth);

// Redirects pointers in the converted tree that still lead to source objects with copies. A
// pointer moves only to a copy of the type it is read as: a plain reference to a copy of its own
// referenced type, a variant to a copy made from the type it names, and then the variant names the
// copy's type. Anything else keeps pointing at the original, which stays valid and self-consistent.
bool remapReferenced(Pass* pass, const tsnMemberDefinition* type, uint8_t* object, int depth)
{
    if (!object || !type)
        return true;
    tsnPointerHash* seen = static_cast<tsnPointerHash*>(pass->Context.RemapSet);
    // An object is marked before it is walked, so shared objects are handled once and a cycle ends
    // at the mark.
    if (tsnPointerHashContains(seen, key(object)))
        return true;
    if (!tsnPointerHashAdd(seen, key(object), 1)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
               "RemapPointers: unable to add pointer to hash");
        return false;
    }
    return remapObject(pass, type, object, depth + 1);
}

bool remapObject(Pass* pass, const tsnMemberDefinition* type, uint8_t* object, int depth)
{
    if (depth > kMaxDepth)
        return false;
    // Types that hold no pointers are skipped whole, which saves walking large plain data.
    if (!type || !object || !tsnTypeHasPointers(type))
        return true;
    uint8_t* at = object;
    for (const tsnMemberDefinition* d = type; d->Type != EndMember; at += tsnGetMemberSize(d), ++d) {
        switch (d->Type) {
        case InlineMember:
            // Inline objects go straight to remapObject without an entry in RemapSet. The first
            // inline member has the same address as the object around it, so a lookup there would
            // find the outer mark and skip it.
            for (int32_t k = 0; k < tsnGetMemberArrayCount(d); ++k)
                if (!remapObject(pass, d->ReferenceType, at + int64_t(k) * tsnGetMemberElementSize(d), depth + 1))
                    return false;
            break;
        case ReferenceMember: {
            auto* target = tsnLoad<uint8_t*>(at);
            const tsnMemberDefinition* copyType = nullptr;
            // Null accepts a copy made from whatever source type; the comparison with the member's
            // own referenced type then decides. The walk continues from target, which is the copy
            // if the pointer moved.
            if (void* copy = copyOf(pass, target, nullptr, &copyType); copy && sameType(copyType, d->ReferenceType)) {
                target = static_cast<uint8_t*>(copy);
                tsnStore<uint8_t*>(at, target);
            }
            if (!remapReferenced(pass, d->ReferenceType, target, depth))
                return false;
            break;
        }
        case VariantReferenceMember: {
            auto* named = tsnLoad<const tsnMemberDefinition*>(at);
            auto* target = tsnLoad<uint8_t*>(at + 8);
            const tsnMemberDefinition* copyType = nullptr;
            // Type and pointer are replaced together, since a variant's data can only be read
            // through the type stored beside it. A variant without a type is left alone and not
            // walked.
            if (void* copy = named ? copyOf(pass, target, named, &copyType) : nullptr) {
                named = copyType;
                target = static_cast<uint8_t*>(copy);
                tsnStore(at, named);
                tsnStore<uint8_t*>(at + 8, target);
            }
            if (!remapReferenced(pass, named, target, depth))
                return false;
            break;
        }
        case ReferenceToArrayMember:
        case ReferenceToVariantArrayMember: {
            const bool variant = d->Type == ReferenceToVariantArrayMember;
            // A variant array stores its element type in the first 8 bytes, which moves the count
            // from offset 0 to 8 and the array pointer from 4 to 12. The array pointer itself is
            // not redirected; only the elements are walked.
            const tsnMemberDefinition* element = variant ? tsnLoad<const tsnMemberDefinition*>(at) : d->ReferenceType;
            const int32_t n = tsnLoad<int32_t>(at + (variant ? 8 : 0));
            auto* array = tsnLoad<uint8_t*>(at + (variant ? 12 : 4));
            if (element && array && n > 0 && tsnTypeHasPointers(element)) {
                const int32_t stride = tsnGetTypeSize(element);
                for (int32_t k = 0; k < n; ++k)
                    if (!remapReferenced(pass, element, array + int64_t(k) * stride, depth))
                        return false;
            }
            break;
        }
        case ArrayOfReferencesMember: {
            const int32_t n = tsnLoad<int32_t>(at);
            auto* slots = tsnLoad<uint8_t*>(at + 4);
            for (int32_t k = 0; slots && k < n; ++k) {
                auto* target = tsnLoad<uint8_t*>(slots + int64_t(k) * 8);
                const tsnMemberDefinition* copyType = nullptr;
                if (void* copy = copyOf(pass, target, nullptr, &copyType); copy && sameType(copyType, d->ReferenceType)) {
                    target = static_cast<uint8_t*>(copy);
                    tsnStore<uint8_t*>(slots + int64_t(k) * 8, target);
                }
                // Walk what the slot now holds: the original is not laid out as the destination type.
                if (!remapReferenced(pass, d->ReferenceType, target, depth))
                    return false;
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// NoHashes is kept apart from Failed so that the public functions can log the missing hash tables
// under their own names.
enum class PassResult { Done, NoHashes, Failed };

// One pass; gives the converted root (or 1 when counting) and the reserved size.
PassResult runPass(const tsnMemberDefinition* sourceType, const void* sourceRoot, const tsnMemberDefinition* destinationType,
             uint8_t* buffer, void** root, int32_t* size)
{
    Hashes h;
    h.Map = tsnNewPointerHash();
    h.Visited = tsnNewPointerHash();
    h.SourceTypes = tsnNewPointerHash();
    h.Types = tsnNewPointerHash();
    // A null buffer selects the counting pass, which writes no tree and so needs no remap set.
    if (buffer)
        h.Remap = tsnNewPointerHash();
    if (!h.Map || !h.Visited || !h.SourceTypes || !h.Types || (buffer && !h.Remap))
        return PassResult::NoHashes;
    Pass pass{};
    pass.CopySourceTypes = h.SourceTypes;
    pass.CopyTypes = h.Types;
    tsnConversionContext& c = pass.Context;
    c.ObjectMap = h.Map;
    c.VisitedSet = h.Visited;
    c.RemapSet = h.Remap;
    c.Defaults = 1;
    c.Writing = buffer != nullptr;
    c.Base = buffer;
    uint8_t* result = nullptr;
    // A null root succeeds with a null result and size 0, so null from ConvertTreeInPlace can mean
    // an empty source as well as a failure.
    bool ok = !sourceRoot || convertReference(&c, sourceType, sourceRoot, destinationType, nullptr, &result, 0);
    if (pass.Scratch)
        TSN_DEALLOCATE(pass.Scratch);
    if (!ok)
        return PassResult::Failed;
    // Remapping waits until the whole tree is converted, because an early pointer may lead to an
    // object that is copied only later in the walk.
    if (buffer && result && !remapReferenced(&pass, destinationType, result, 0)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
               "ConvertTreeInPlace: pointer remap failed, probably out of memory");
        return PassResult::Failed;
    }
    *root = result;
    *size = c.RunningSize;
    return PassResult::Done;
}

} // namespace

// Describes the same layout as OldCurve: a 4-byte degree and two 12-byte array references, each a
// count and a pointer, 28 bytes in all. The two must change together.
const tsnMemberDefinition tsnOldCurveType[] = {member(Int32Member, "Degree"),
                                               member(ReferenceToArrayMember, "Knots", tsnReal32ElementType),
                                               member(ReferenceToArrayMember, "Controls", tsnReal32ElementType), kEnd};

// Returns the bytes that ConvertTreeInPlace will reserve for the same arguments, 0 for a null root
// and -1 on failure.
int64_t GetConvertedTreeSize(const tsnMemberDefinition* sourceType, const void* sourceRoot,
                             const tsnMemberDefinition* destinationType)
{
    void* root = nullptr;
    int32_t size = 0;
    PassResult r = runPass(sourceType, sourceRoot, destinationType, nullptr, &root, &size);
    if (r == PassResult::NoHashes)
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
               "GetConvertedTreeSize: unable to allocate pointer hash");
    if (r != PassResult::Done)
        return -1;
    return size;
}

// The buffer's length is not passed in, so the caller must provide at least what
// GetConvertedTreeSize returned for the same types and an unchanged source tree.
void* ConvertTreeInPlace(const tsnMemberDefinition* sourceType, const void* sourceRoot,
                         const tsnMemberDefinition* destinationType, void* buffer)
{
    if (!buffer || !destinationType) {
        TSN_PARAMETER_FAILED(DataType);
        return nullptr;
    }
    void* root = nullptr;
    int32_t size = 0;
    PassResult r = runPass(sourceType, sourceRoot, destinationType, static_cast<uint8_t*>(buffer), &root, &size);
    if (r == PassResult::NoHashes)
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
               "ConvertTreeInPlace: unable to allocate pointer hashes");
    if (r != PassResult::Done)
        return nullptr;
    return root;
}

void* ConvertTree(const tsnMemberDefinition* sourceType, const void* sourceRoot,
                  const tsnMemberDefinition* destinationType, uint64_t* size)
{
    if (!sourceRoot)
        return nullptr;
    int64_t bytes = GetConvertedTreeSize(sourceType, sourceRoot, destinationType);
    if (bytes < 0) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::DataType, TSN_MODULE, __LINE__,
               "ConvertTree: unable to get tree size");
        return nullptr;
    }
    // Stored before the allocation, so *size can be set even when the call then returns null.
    if (size)
        *size = uint64_t(bytes);
    // An empty result still asks for one byte, so null from the allocation means failure. The
    // caller receives the buffer and has to deallocate it.
    void* buffer = TSN_ALLOCATE(4, uint64_t(bytes > 0 ? bytes : 1), TesselAllocationFileData);
    if (!buffer)
        return nullptr;
    std::memset(buffer, 0, size_t(bytes));
    if (!ConvertTreeInPlace(sourceType, sourceRoot, destinationType, buffer)) {
        TSN_DEALLOCATE(buffer);
        return nullptr;
    }
    // The root is the first thing convertReference reserves, so the start of the buffer is also
    // the root object.
    return buffer;
}
