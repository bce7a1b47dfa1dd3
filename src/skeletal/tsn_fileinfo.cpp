// File-info contents: the runtime's definitions of the root records, the root of a loaded file,
// periodic loops and the keyframe test of transform tracks.
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>
#include <mutex>
#include <vector>

#define TSN_MODULE "tessel_file_info"

namespace {
constexpr tsnMemberDefinition member(int32_t type, const char* name, const tsnMemberDefinition* reference = nullptr,
                                     int32_t width = 0)
{
    return tsnMemberDefinition{type, name, reference, width, {0, 0, 0}, 0};
}
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};
} // namespace

extern const tsnMemberDefinition tsnMaterialMapType[];

const tsnMemberDefinition tsnCurve2Type[] = {member(VariantReferenceMember, "CurveData"), kEnd};
const tsnMemberDefinition tsnStringElementType[] = {member(StringMember, "String"), kEnd};
const tsnMemberDefinition tsnInt32ElementType[] = {member(Int32Member, "Int32"), kEnd};
const tsnMemberDefinition tsnInt16ElementType[] = {member(Int16Member, "Int16"), kEnd};
const tsnMemberDefinition tsnUInt8ElementType[] = {member(UInt8Member, "UInt8"), kEnd};
const tsnMemberDefinition tsnReal32ElementType[] = {member(Real32Member, "Real32"), kEnd};

const tsnMemberDefinition tsnArtToolInfoType[] = {
    member(StringMember, "FromArtToolName"),   member(Int32Member, "ArtToolMajorRevision"),
    member(Int32Member, "ArtToolMinorRevision"), member(Int32Member, "ArtToolPointerSize"),
    member(Real32Member, "UnitsPerMeter"),     member(Real32Member, "Origin", nullptr, 3),
    member(Real32Member, "RightVector", nullptr, 3), member(Real32Member, "UpVector", nullptr, 3),
    member(Real32Member, "BackVector", nullptr, 3), member(VariantReferenceMember, "ExtendedData"),
    kEnd};
const tsnMemberDefinition tsnExporterInfoType[] = {
    member(StringMember, "ExporterName"),         member(Int32Member, "ExporterMajorRevision"),
    member(Int32Member, "ExporterMinorRevision"), member(Int32Member, "ExporterCustomization"),
    member(Int32Member, "ExporterBuildNumber"),   member(VariantReferenceMember, "ExtendedData"),
    kEnd};
const tsnMemberDefinition tsnMaterialType[] = {
    member(StringMember, "Name"), member(ReferenceToArrayMember, "Maps", tsnMaterialMapType),
    member(ReferenceMember, "Texture", tsnTextureType), member(VariantReferenceMember, "ExtendedData"), kEnd};
const tsnMemberDefinition tsnMaterialMapType[] = {member(StringMember, "Usage"),
                                                  member(ReferenceMember, "Map", tsnMaterialType), kEnd};
const tsnMemberDefinition tsnModelMeshBindingType[] = {member(ReferenceMember, "Mesh", tsnMeshType), kEnd};
const tsnMemberDefinition tsnModelType[] = {
    member(StringMember, "Name"), member(ReferenceMember, "Skeleton", tsnSkeletonType),
    member(TransformMember, "InitialPlacement"),
    member(ReferenceToArrayMember, "MeshBindings", tsnModelMeshBindingType),
    member(VariantReferenceMember, "ExtendedData"), kEnd};
const tsnMemberDefinition tsnPeriodicLoopType[] = {
    member(Real32Member, "Radius"), member(Real32Member, "dAngle"), member(Real32Member, "dZ"),
    member(Real32Member, "BasisX", nullptr, 3), member(Real32Member, "BasisY", nullptr, 3),
    member(Real32Member, "Axis", nullptr, 3), kEnd};
const tsnMemberDefinition tsnVectorTrackType[] = {
    member(StringMember, "Name"), member(UInt32Member, "TrackKey"), member(Int32Member, "Dimension"),
    member(InlineMember, "ValueCurve", tsnCurve2Type), kEnd};
const tsnMemberDefinition tsnTransformTrackType[] = {
    member(StringMember, "Name"), member(Int32Member, "Flags"),
    member(InlineMember, "OrientationCurve", tsnCurve2Type), member(InlineMember, "PositionCurve", tsnCurve2Type),
    member(InlineMember, "ScaleShearCurve", tsnCurve2Type), kEnd};
const tsnMemberDefinition tsnTextTrackEntryType[] = {member(Real32Member, "TimeStamp"), member(StringMember, "Text"),
                                                     kEnd};
const tsnMemberDefinition tsnTextTrackType[] = {
    member(StringMember, "Name"), member(ReferenceToArrayMember, "Entries", tsnTextTrackEntryType), kEnd};
const tsnMemberDefinition tsnTrackGroupType[] = {
    member(StringMember, "Name"),
    member(ReferenceToArrayMember, "VectorTracks", tsnVectorTrackType),
    member(ReferenceToArrayMember, "TransformTracks", tsnTransformTrackType),
    member(ReferenceToArrayMember, "TransformLODErrors", tsnReal32ElementType),
    member(ReferenceToArrayMember, "TextTracks", tsnTextTrackType),
    member(TransformMember, "InitialPlacement"),
    member(Int32Member, "AccumulationFlags"),
    member(Real32Member, "LoopTranslation", nullptr, 3),
    member(ReferenceMember, "PeriodicLoop", tsnPeriodicLoopType),
    member(VariantReferenceMember, "ExtendedData"),
    kEnd};
const tsnMemberDefinition tsnAnimationType[] = {
    member(StringMember, "Name"),         member(Real32Member, "Duration"),
    member(Real32Member, "TimeStep"),     member(Real32Member, "Oversampling"),
    member(ArrayOfReferencesMember, "TrackGroups", tsnTrackGroupType),
    member(Int32Member, "DefaultLoopCount"), member(Int32Member, "Flags"),
    member(VariantReferenceMember, "ExtendedData"), kEnd};
const tsnMemberDefinition tsnFileRootType[] = {
    member(ReferenceMember, "ArtToolInfo", tsnArtToolInfoType),
    member(ReferenceMember, "ExporterInfo", tsnExporterInfoType),
    member(StringMember, "FromFileName"),
    member(ArrayOfReferencesMember, "Textures", tsnTextureType),
    member(ArrayOfReferencesMember, "Materials", tsnMaterialType),
    member(ArrayOfReferencesMember, "Skeletons", tsnSkeletonType),
    member(ArrayOfReferencesMember, "VertexDatas", tsnVertexDataType),
    member(ArrayOfReferencesMember, "TriTopologies", tsnTriTopologyType),
    member(ArrayOfReferencesMember, "Meshes", tsnMeshType),
    member(ArrayOfReferencesMember, "Models", tsnModelType),
    member(ArrayOfReferencesMember, "TrackGroups", tsnTrackGroupType),
    member(ArrayOfReferencesMember, "Animations", tsnAnimationType),
    member(VariantReferenceMember, "ExtendedData"),
    kEnd};

namespace {

struct LayoutPair {
    const tsnMemberDefinition* Stored;
    const tsnMemberDefinition* Ours;
    const LayoutPair* Up;
};

// The stored definition has our layout: same kinds, widths and names (without case), member by
// member, recursively where we know the referenced record; a null reference of ours accepts any.
bool sameLayout(const tsnMemberDefinition* stored, const tsnMemberDefinition* ours, const LayoutPair* chain)
{
    if (!ours || stored == ours)
        return true;
    if (!stored)
        return false;
    for (const LayoutPair* p = chain; p; p = p->Up)
        if (p->Stored == stored && p->Ours == ours)
            return true;
    LayoutPair here{stored, ours, chain};
    for (; ours->Type != EndMember; ++stored, ++ours) {
        if (stored->Type != ours->Type || stored->ArrayWidth != ours->ArrayWidth ||
            !tsnStringsEqualNoCase(stored->Name, ours->Name))
            return false;
        if (ours->Type != VariantReferenceMember && !sameLayout(stored->ReferenceType, ours->ReferenceType, &here))
            return false;
    }
    return stored->Type == EndMember;
}

bool referenceLoaded(const tsnFile* file, tsnReference r)
{
    if (r.SectionIndex >= uint32_t(file->SectionCount))
        return false;
    return r.Offset <= tsnGetFileSectionEntries(file)[r.SectionIndex].ExpandedDataSize;
}

} // namespace

bool tsnGetFileRootReferences(const tsnFile* file, tsnRootReferences* result)
{
    if (!result || !file || !file->Header) {
        TSN_PARAMETER_FAILED(FileReading);
        return false;
    }
    result->Type = nullptr;
    result->Object = nullptr;
    const tsnFileHeader* h = file->Header;
    if (!referenceLoaded(file, h->RootObjectTypeDefinition) || !referenceLoaded(file, h->RootObject)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__,
               "File root reference lies outside the file");
        return false;
    }
    result->Type = static_cast<const tsnMemberDefinition*>(tsnResolveReference(file->Sections, h->RootObjectTypeDefinition));
    result->Object = tsnResolveReference(file->Sections, h->RootObject);
    return true;
}

namespace {
// Every curve is vetted once, when the root is first checked; a group reached twice is checked once.
void checkCurves(tsnFileRoot* root)
{
    int32_t groupCount = root->TrackGroupCount, animationCount = root->AnimationCount;
    auto seen = [&](track_group* group, int32_t rootIndex) {
        for (int32_t i = 0; i < rootIndex; ++i)
            if (root->TrackGroups[i].Value == group)
                return true;
        return false;
    };
    for (int32_t i = 0; root->TrackGroups && i < groupCount; ++i)
        if (root->TrackGroups[i].Value && !seen(root->TrackGroups[i].Value, i))
            tsnCheckTrackGroupCurves(root->TrackGroups[i].Value);
    for (int32_t a = 0; root->Animations && a < animationCount; ++a) {
        animation* anim = root->Animations[a].Value;
        if (!anim || !anim->TrackGroups)
            continue;
        for (int32_t g = 0; g < anim->TrackGroupCount; ++g) {
            track_group* group = anim->TrackGroups[g].Value;
            bool done = !group || (root->TrackGroups && seen(group, groupCount));
            for (int32_t b = 0; !done && b < a; ++b) {
                animation* other = root->Animations[b].Value;
                for (int32_t h = 0; other && other->TrackGroups && h < other->TrackGroupCount; ++h)
                    done = done || other->TrackGroups[h].Value == group;
            }
            for (int32_t h = 0; !done && h < g; ++h)
                done = anim->TrackGroups[h].Value == group;
            if (!done)
                tsnCheckTrackGroupCurves(group);
        }
    }
}
} // namespace

tsnFileRoot* tsnGetFileRoot(tsnFile* file)
{
    if (!file || !file->Header) {
        TSN_PARAMETER_FAILED(FileReading);
        return nullptr;
    }
    if (file->Header->TypeTag != tsnCurrentTypeTag) {
        if (file->ConvertedRoot)
            return static_cast<tsnFileRoot*>(file->ConvertedRoot);
        tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__,
               "File has run-time type tag of 0x%x, which doesn't match this version of Tessel (0x%x).  Automatic "
               "conversion will be attempted.\n -- Consider using 'preprocessor StampVersion' to remove this "
               "conversion step",
               file->Header->TypeTag, uint32_t(tsnCurrentTypeTag));
        // The stored tree is checked against the file's own definitions before it is walked.
        tsnRootReferences stored;
        if (!tsnGetFileRootReferences(file, &stored) || !stored.Object)
            return nullptr;
        tsnFileCheck check;
        bool ok = tsnFileCheckBegin(&check, file) && stored.Type && tsnFileCheckType(&check, stored.Type, nullptr) &&
                  tsnFileCheckTree(&check, stored.Type, stored.Object);
        tsnFileCheckEnd(&check);
        if (!ok)
            return nullptr;
        uint64_t size = 0;
        void* converted = ConvertTree(stored.Type, stored.Object, tsnFileRootType, &size);
        if (!converted)
            return nullptr;
        file->ConvertedRoot = converted;
        file->ConvertedRootSize = size;
        checkCurves(static_cast<tsnFileRoot*>(converted));
        return static_cast<tsnFileRoot*>(converted);
    }
    if (file->RootChecked < 0)
        return nullptr;
    tsnRootReferences refs;
    if (!tsnGetFileRootReferences(file, &refs)) {
        file->RootChecked = -1;
        return nullptr;
    }
    if (file->RootChecked > 0 || !refs.Object)
        return static_cast<tsnFileRoot*>(refs.Object);
    tsnFileCheck check;
    bool ok = tsnFileCheckBegin(&check, file) && refs.Type && tsnFileCheckType(&check, refs.Type, nullptr);
    if (ok && !sameLayout(refs.Type, tsnFileRootType, nullptr)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__,
               "File root layout differs from this version of Tessel under the same type tag");
        ok = false;
    }
    ok = ok && tsnFileCheckTree(&check, refs.Type, refs.Object);
    tsnFileCheckEnd(&check);
    if (ok)
        checkCurves(static_cast<tsnFileRoot*>(refs.Object));
    file->RootChecked = ok ? 1 : -1;
    return ok ? static_cast<tsnFileRoot*>(refs.Object) : nullptr;
}

void tsnPeriodicLoopTranslation(const periodic_loop* loop, float t, float* result)
{
    if (!loop || !result) {
        TSN_PARAMETER_FAILED(Animation);
        return;
    }
    periodic_loop p;
    std::memcpy(&p, loop, sizeof p);
    float s = t * p.dAngle;
    float c = std::cos(s) - 1.0f;
    float n = std::sin(s);
    for (int i = 0; i < 3; ++i)
        result[i] = t * p.dZ * p.Axis[i] + p.Radius * c * p.BasisX[i] + p.Radius * n * p.BasisY[i];
}

void tsnPeriodicLoopRotation(const periodic_loop* loop, float t, float* result)
{
    if (!loop || !result) {
        TSN_PARAMETER_FAILED(Animation);
        return;
    }
    periodic_loop p;
    std::memcpy(&p, loop, sizeof p);
    for (int i = 0; i < 3; ++i)
        result[i] = t * p.dAngle * p.Axis[i];
}

bool tsnTransformTrackHasKeyframes(const transform_track* track)
{
    if (!track)
        return false;
    tessel_curve2 position = track->PositionCurve, orientation = track->OrientationCurve,
                  scaleShear = track->ScaleShearCurve;
    return tsnCurveIsKeyframed(&position) || tsnCurveIsKeyframed(&orientation) || tsnCurveIsKeyframed(&scaleShear);
}

// ---------------------------------------------------------------------------------------------
// Flushed ranges, recorded for diagnostics (the binding cache reports each flush here)

namespace {
std::mutex gFlushMutex;
struct FlushedRange {
    const void* Start;
    uint64_t Size;
};
FlushedRange gFlushed[64];
int32_t gFlushedCount = 0;
} // namespace

void tsnRecordFlushedRange(const void* start, uint64_t size)
{
    std::lock_guard<std::mutex> lock(gFlushMutex);
    gFlushed[gFlushedCount % 64] = {start, size};
    ++gFlushedCount;
}

int32_t tsnFlushedRangeCount()
{
    std::lock_guard<std::mutex> lock(gFlushMutex);
    return gFlushedCount;
}

void tsnFlushedRange(int32_t index, const void** start, uint64_t* size)
{
    std::lock_guard<std::mutex> lock(gFlushMutex);
    *start = gFlushed[index % 64].Start;
    *size = gFlushed[index % 64].Size;
}

void tsnClearFlushedRanges()
{
    std::lock_guard<std::mutex> lock(gFlushMutex);
    gFlushedCount = 0;
}
