// Built-in definitions of the model records (vertex data, meshes, topology, skeletons, textures),
// the 31 vertex layouts and the 13 pixel layouts.
#include "skeletal/tsn_local.h"

namespace {
// Describes model records as data: each table lists a record's members by type, name and array
// width, and ends with a terminator entry. A member that refers to another record points at that
// record's table, so the tables form a tree from meshes, skeletons and textures down to plain
// element types. The vertex layouts use the same entries to describe one vertex, and are collected
// in an array indexed by layout number minus one. Pixel layouts are plain values rather than
// descriptions. Everything here is constant, and position within the two layout arrays is what
// identifies an entry.
constexpr tsnMemberDefinition member(int32_t type, const char* name, const tsnMemberDefinition* reference = nullptr,
                                     int32_t width = 0)
{
    return tsnMemberDefinition{type, name, reference, width, {0, 0, 0}, 0};
}
// The tables carry no length, and the layout array holds bare pointers, so this entry is the only
// mark of where a table stops. A table without it would be read past its end.
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

#define POS member(Real32Member, "Position", nullptr, 3)
#define NORM member(Real32Member, "Normal", nullptr, 3)
#define TAN member(Real32Member, "Tangent", nullptr, 3)
#define BIN member(Real32Member, "Binormal", nullptr, 3)
// The member name stays the same for two and three coordinates; only the width tells them apart.
#define UV(n) member(Real32Member, "TextureCoordinates0", nullptr, n)
// One whole index and no weight member: the vertex belongs to a single bone.
#define IDX1 member(UInt32Member, "BoneIndices", nullptr, 1)
// Expands to two entries, weights before indices, with equal widths so that weight k goes with
// index k.
#define W2 member(NormalUInt8Member, "BoneWeights", nullptr, 2), member(UInt8Member, "BoneIndices", nullptr, 2)
#define W4 member(NormalUInt8Member, "BoneWeights", nullptr, 4), member(UInt8Member, "BoneIndices", nullptr, 4)

// Names count from 1 while the array counts from 0. Numbers 5 and 8 are absent from this run
// because the two named layouts further down take those places.
const tsnMemberDefinition kLayout1[] = {POS, kEnd};
const tsnMemberDefinition kLayout2[] = {POS, UV(2), kEnd};
const tsnMemberDefinition kLayout3[] = {POS, NORM, kEnd};
const tsnMemberDefinition kLayout4[] = {POS, NORM, TAN, kEnd};
// Holds the same members as tsnLayoutPosNormTanUV but with the texture coordinates before the
// tangent. Member order is part of a layout, so the two are not interchangeable.
const tsnMemberDefinition kLayout6[] = {POS, NORM, UV(2), TAN, kEnd};
const tsnMemberDefinition kLayout7[] = {POS, NORM, TAN, BIN, kEnd};
const tsnMemberDefinition kLayout9[] = {POS, NORM, TAN, BIN, UV(2), kEnd};
const tsnMemberDefinition kLayout10[] = {POS, NORM, UV(3), kEnd};
const tsnMemberDefinition kLayout11[] = {POS, NORM, TAN, BIN, UV(3), kEnd};
// Layouts 12 to 17 bind each vertex to one bone.
const tsnMemberDefinition kLayout12[] = {POS, IDX1, NORM, kEnd};
const tsnMemberDefinition kLayout13[] = {POS, IDX1, NORM, TAN, kEnd};
const tsnMemberDefinition kLayout14[] = {POS, IDX1, NORM, TAN, UV(3), kEnd};
const tsnMemberDefinition kLayout15[] = {POS, IDX1, NORM, TAN, BIN, kEnd};
const tsnMemberDefinition kLayout16[] = {POS, IDX1, NORM, UV(2), kEnd};
const tsnMemberDefinition kLayout17[] = {POS, IDX1, NORM, TAN, BIN, UV(2), kEnd};
// Layouts 18 to 24 carry two weights per vertex.
const tsnMemberDefinition kLayout18[] = {POS, W2, NORM, kEnd};
const tsnMemberDefinition kLayout19[] = {POS, W2, NORM, TAN, kEnd};
const tsnMemberDefinition kLayout20[] = {POS, W2, NORM, TAN, UV(2), kEnd};
const tsnMemberDefinition kLayout21[] = {POS, W2, NORM, TAN, BIN, kEnd};
// The one skinned layout with a position but no normal. It has no four-weight counterpart, so 18
// to 21 match 25 to 28, while 23 and 24 match 29 and 30.
const tsnMemberDefinition kLayout22[] = {POS, W2, UV(2), kEnd};
const tsnMemberDefinition kLayout23[] = {POS, W2, NORM, UV(2), kEnd};
const tsnMemberDefinition kLayout24[] = {POS, W2, NORM, TAN, BIN, UV(2), kEnd};
// Layouts 25 to 30 carry four weights per vertex.
const tsnMemberDefinition kLayout25[] = {POS, W4, NORM, kEnd};
const tsnMemberDefinition kLayout26[] = {POS, W4, NORM, TAN, kEnd};
const tsnMemberDefinition kLayout27[] = {POS, W4, NORM, TAN, UV(2), kEnd};
const tsnMemberDefinition kLayout28[] = {POS, W4, NORM, TAN, BIN, kEnd};
const tsnMemberDefinition kLayout29[] = {POS, W4, NORM, UV(2), kEnd};
const tsnMemberDefinition kLayout30[] = {POS, W4, NORM, TAN, BIN, UV(2), kEnd};
// No position at all: 256 float weights and 256 32-bit indices, 2048 bytes per vertex.
const tsnMemberDefinition kLayout31[] = {member(Real32Member, "BoneWeights", nullptr, 256),
                                         member(UInt32Member, "BoneIndices", nullptr, 256), kEnd};
} // namespace

// This layout and the next are outside the unnamed namespace because they also have names of their
// own; they fill array indices 4 and 7.
const tsnMemberDefinition tsnLayoutPosNormTanUV[] = {POS, NORM, TAN, UV(2), kEnd};
const tsnMemberDefinition tsnLayoutPosNormUV[] = {POS, NORM, UV(2), kEnd};

// Layout N must stay at index N - 1, so inserting or reordering an entry renumbers those after it.
// Too many initializers fail to compile, but too few leave null pointers at the end.
const tsnMemberDefinition* const tsnVertexLayouts[tsnBuiltInVertexLayoutCount] = {
    kLayout1,  kLayout2,  kLayout3,  kLayout4,  tsnLayoutPosNormTanUV, kLayout6,  kLayout7,  tsnLayoutPosNormUV,
    kLayout9,  kLayout10, kLayout11, kLayout12, kLayout13, kLayout14, kLayout15, kLayout16, kLayout17, kLayout18,
    kLayout19, kLayout20, kLayout21, kLayout22, kLayout23, kLayout24, kLayout25, kLayout26, kLayout27, kLayout28,
    kLayout29, kLayout30, kLayout31};

// The annotations are a variant array and name no element table here, while the index array has a
// fixed element type. Tables that others point to are defined first.
const tsnMemberDefinition tsnVertexAnnotationSetType[] = {
    member(StringMember, "Name"), member(ReferenceToVariantArrayMember, "VertexAnnotations"),
    member(Int32Member, "IndicesMapFromVertexToAnnotation"),
    member(ReferenceToArrayMember, "VertexAnnotationIndices", tsnInt32ElementType), kEnd};
// Vertices names no element table because the vertex format varies between meshes; the component
// names are a separate string array.
const tsnMemberDefinition tsnVertexDataType[] = {
    member(ReferenceToVariantArrayMember, "Vertices"),
    member(ReferenceToArrayMember, "VertexComponentNames", tsnStringElementType),
    member(ReferenceToArrayMember, "VertexAnnotationSets", tsnVertexAnnotationSetType), kEnd};
// Reuses the vertex data table, so a morph target is described exactly like a mesh's primary
// vertices.
const tsnMemberDefinition tsnMorphTargetType[] = {member(StringMember, "ScalarName"),
                                                  member(ReferenceMember, "VertexData", tsnVertexDataType),
                                                  member(Int32Member, "DataIsDeltas"), kEnd};
const tsnMemberDefinition tsnMaterialBindingType[] = {member(ReferenceMember, "Material", tsnMaterialType), kEnd};
// BoneName is the string tsnNewMeshBinding looks up in both skeletons.
const tsnMemberDefinition tsnBoneBindingType[] = {
    member(StringMember, "BoneName"), member(Real32Member, "OBBMin", nullptr, 3),
    member(Real32Member, "OBBMax", nullptr, 3),
    member(ReferenceToArrayMember, "TriangleIndices", tsnInt32ElementType), kEnd};
const tsnMemberDefinition tsnTriMaterialGroupType[] = {member(Int32Member, "MaterialIndex"),
                                                       member(Int32Member, "TriFirst"),
                                                       member(Int32Member, "TriCount"), kEnd};
const tsnMemberDefinition tsnTriAnnotationSetType[] = {
    member(StringMember, "Name"), member(ReferenceToVariantArrayMember, "TriAnnotations"),
    member(Int32Member, "IndicesMapFromTriToAnnotation"),
    member(ReferenceToArrayMember, "TriAnnotationIndices", tsnInt32ElementType), kEnd};
// Indices have a 32-bit and a 16-bit array, each with its own element type, so a reader has to
// consider both.
const tsnMemberDefinition tsnTriTopologyType[] = {
    member(ReferenceToArrayMember, "Groups", tsnTriMaterialGroupType),
    member(ReferenceToArrayMember, "Indices", tsnInt32ElementType),
    member(ReferenceToArrayMember, "Indices16", tsnInt16ElementType),
    member(ReferenceToArrayMember, "VertexToVertexMap", tsnInt32ElementType),
    member(ReferenceToArrayMember, "VertexToTriangleMap", tsnInt32ElementType),
    member(ReferenceToArrayMember, "SideToNeighborMap", tsnInt32ElementType),
    member(ReferenceToArrayMember, "PolygonIndexStarts", tsnInt32ElementType),
    member(ReferenceToArrayMember, "PolygonIndices", tsnInt32ElementType),
    member(ReferenceToArrayMember, "BonesForTriangle", tsnInt32ElementType),
    member(ReferenceToArrayMember, "TriangleToBoneIndices", tsnInt32ElementType),
    member(ReferenceToArrayMember, "TriAnnotationSets", tsnTriAnnotationSetType), kEnd};
// Vertex data and topology are single references; morph targets, materials and bone bindings are
// arrays.
const tsnMemberDefinition tsnMeshType[] = {
    member(StringMember, "Name"),
    member(ReferenceMember, "PrimaryVertexData", tsnVertexDataType),
    member(ReferenceToArrayMember, "MorphTargets", tsnMorphTargetType),
    member(ReferenceMember, "PrimaryTopology", tsnTriTopologyType),
    member(ReferenceToArrayMember, "MaterialBindings", tsnMaterialBindingType),
    member(ReferenceToArrayMember, "BoneBindings", tsnBoneBindingType),
    member(VariantReferenceMember, "ExtendedData"),
    kEnd};
// The 16 floats of InverseWorldTransform are the matrix that tsnBuildMeshBindingMatrices
// multiplies with the pose.
const tsnMemberDefinition tsnBoneType[] = {
    member(StringMember, "Name"), member(Int32Member, "ParentIndex"), member(TransformMember, "Transform"),
    member(Real32Member, "InverseWorldTransform", nullptr, 16), member(Real32Member, "LODError"),
    member(VariantReferenceMember, "ExtendedData"), kEnd};
const tsnMemberDefinition tsnSkeletonType[] = {member(StringMember, "Name"),
                                               member(ReferenceToArrayMember, "Bones", tsnBoneType),
                                               member(Int32Member, "LODType"),
                                               member(VariantReferenceMember, "ExtendedData"), kEnd};
// Same order as the initializers of tsnPixelLayouts: bytes, four shifts, four bit counts.
const tsnMemberDefinition tsnPixelLayoutType[] = {member(Int32Member, "BytesPerPixel"),
                                                  member(Int32Member, "ShiftForComponent", nullptr, 4),
                                                  member(Int32Member, "BitsForComponent", nullptr, 4), kEnd};
const tsnMemberDefinition tsnTextureMipLevelType[] = {member(Int32Member, "Stride"),
                                                      member(ReferenceToArrayMember, "PixelBytes", tsnUInt8ElementType),
                                                      kEnd};
const tsnMemberDefinition tsnTextureImageType[] = {
    member(ReferenceToArrayMember, "MIPLevels", tsnTextureMipLevelType), kEnd};
// Layout is inline, so the pixel layout lies within the texture record instead of behind a
// pointer.
const tsnMemberDefinition tsnTextureType[] = {
    member(StringMember, "FromFileName"), member(Int32Member, "TextureType"), member(Int32Member, "Width"),
    member(Int32Member, "Height"),        member(Int32Member, "Encoding"),    member(Int32Member, "SubFormat"),
    member(InlineMember, "Layout", tsnPixelLayoutType),
    member(ReferenceToArrayMember, "Images", tsnTextureImageType),
    member(VariantReferenceMember, "ExtendedData"), kEnd};

// A component is (pixel >> shift) & ((1 << bits) - 1). In the second entry, 0xFFE0 gives 0, 63 and
// 31. A bit count of 0 means the component is absent and its shift carries no meaning. Entries 7
// to 12 repeat entries 0 to 5 with the first and third shifts swapped.
const pixel_layout tsnPixelLayouts[tsnBuiltInPixelLayoutCount] = {
    {2, {0, 5, 10, 0}, {5, 5, 5, 0}},   {2, {0, 5, 11, 0}, {5, 6, 5, 0}},  {2, {0, 5, 10, 15}, {5, 5, 5, 1}},
    {2, {0, 4, 8, 12}, {4, 4, 4, 4}},   {3, {0, 8, 16, 0}, {8, 8, 8, 0}},  {4, {0, 8, 16, 24}, {8, 8, 8, 8}},
    {4, {8, 16, 24, 0}, {8, 8, 8, 8}},  {2, {10, 5, 0, 0}, {5, 5, 5, 0}},  {2, {11, 5, 0, 0}, {5, 6, 5, 0}},
    {2, {10, 5, 0, 15}, {5, 5, 5, 1}},  {2, {8, 4, 0, 12}, {4, 4, 4, 4}},  {3, {16, 8, 0, 0}, {8, 8, 8, 0}},
    {4, {16, 8, 0, 24}, {8, 8, 8, 8}},
};
// These are references to array elements, not copies, and are bound by index: a row inserted
// earlier in the array would silently change what they name.
const pixel_layout& tsnPixelRGBA8 = tsnPixelLayouts[5];
const pixel_layout& tsnPixelBGR8 = tsnPixelLayouts[11];
const pixel_layout& tsnPixelBGRA8 = tsnPixelLayouts[12];
