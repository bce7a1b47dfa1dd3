/*
 * Reads and writes branch parameters as streams of integer tokens, each followed by its value,
 * until a closing token ends the block. The general block is handled by a switch, the supplemental
 * block by one table that drives both reading and writing. Root support data extends the branch
 * record and nests both blocks inside its own section. Opening tokens are not treated alike: the
 * general reader consumes its own, whereas the supplemental and root readers start after theirs.
 */
#include "treekit/arb_branch.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"

namespace {

// Supplemental fields in written order; 23002 and 23003 are read only.
enum class Kind { Float, Int, Bool, Curve };

// Ties a file token to a member of the branch record and to the way its value is stored.
struct SupplementalField {
    int32_t token;
    Kind kind;
    // Returns the member's address untyped. The kind alone tells ReadField and WriteField what to
    // cast it to, so it must match the member's real type.
    void* (*at)(SArbBranchInfo&);
};

// The lambda captures nothing, which lets it convert to the plain function pointer in the table.
#define ARB_FIELD(token, kind, member) \
    {token, Kind::kind, [](SArbBranchInfo& info) -> void* { return &info.member; }}

// Row order is the order in the saved file and is not numeric: 15003 goes out before 15002.
// Reading searches by token, so it accepts the fields in whatever order they come.
const SupplementalField kSupplemental[] = {
    ARB_FIELD(15003, Float, m_aTexControls[0].m_fTwist),
    ARB_FIELD(15002, Bool, m_aTexControls[0].m_bRandomOffset),
    ARB_FIELD(16002, Float, m_fSegmentExponent),
    ARB_FIELD(16003, Int, m_nFlareCount),
    ARB_FIELD(16004, Float, m_fFlareBalance),
    ARB_FIELD(16005, Float, m_fFlareWidth),
    ARB_FIELD(16006, Float, m_fFlareWidthVariance),
    ARB_FIELD(16007, Float, m_fFlareRadialExponent),
    ARB_FIELD(16008, Float, m_fFlareStrength),
    ARB_FIELD(16009, Float, m_fFlareStrengthVariance),
    ARB_FIELD(16010, Float, m_fFlareLength),
    ARB_FIELD(16011, Float, m_fFlareLengthVariance),
    ARB_FIELD(16012, Float, m_fFlareLengthExponent),
    ARB_FIELD(26004, Float, m_fRoughness),
    ARB_FIELD(26015, Float, m_fRoughnessWave),
    ARB_FIELD(26016, Float, m_fRoughnessFrequency),
    ARB_FIELD(26017, Float, m_fRandomRoughness),
    ARB_FIELD(26005, Float, m_fSegmentReduction),
    ARB_FIELD(26006, Float, m_fSideReduction),
    ARB_FIELD(26007, Float, m_fPruneThreshold),
    ARB_FIELD(26008, Int, m_nPruneDepth),
    ARB_FIELD(26009, Bool, m_bAttachAtNodes),
    ARB_FIELD(26010, Float, m_fNodeProbability),
    ARB_FIELD(26011, Float, m_fNodeMinAngle),
    ARB_FIELD(26012, Int, m_nNodeMaxChildren),
    ARB_FIELD(26013, Curve, m_cSideProfile),
    ARB_FIELD(26014, Curve, m_cNormalSmoothing),
    ARB_FIELD(26018, Curve, m_cRoughnessProfile),
    ARB_FIELD(26019, Curve, m_cChildDensity),
    ARB_FIELD(26020, Curve, m_cSmoothingStart),
    ARB_FIELD(26022, Curve, m_cTwist),
    ARB_FIELD(26021, Float, m_fTwistScale),
    ARB_FIELD(26023, Bool, m_bNoAlternatingTwist),
    ARB_FIELD(23002, Float, m_afLightSeamReduction[0]),
    ARB_FIELD(23003, Float, m_afLightSeamReduction[1]),
};
// Drops the last two rows by position, leaving 33 of 35. The read-only rows must stay at the end,
// and a new written field must go above them.
constexpr size_t kWrittenSupplemental = sizeof kSupplemental / sizeof kSupplemental[0] - 2;

#undef ARB_FIELD

// Reads the value only; the token has already been consumed by the loop that looked up the field.
void ReadField(CTreeFileAccess& file, SArbBranchInfo& info, const SupplementalField& field)
{
    void* p = field.at(info);
    switch (field.kind) {
    case Kind::Float: *static_cast<float*>(p) = file.ReadFloat(); break;
    case Kind::Int: *static_cast<int32_t*>(p) = file.ReadInt(); break;
    case Kind::Bool: *static_cast<bool*>(p) = file.ReadBool(); break;
    case Kind::Curve: file.ReadCurve(*static_cast<arbBezierSpline*>(p)); break;
    }
}

void WriteField(CTreeFileAccess& file, const SArbBranchInfo& info, const SupplementalField& field)
{
    // The accessor takes a non-const record, so const is cast away to call it; the result is held
    // as a pointer to const and is only read from.
    const void* p = field.at(const_cast<SArbBranchInfo&>(info));
    file.WriteInt(field.token);
    switch (field.kind) {
    case Kind::Float: file.WriteFloat(*static_cast<const float*>(p)); break;
    case Kind::Int: file.WriteInt(*static_cast<const int32_t*>(p)); break;
    case Kind::Bool: file.WriteBool(*static_cast<const bool*>(p)); break;
    case Kind::Curve: file.WriteCurve(*static_cast<const arbBezierSpline*>(p)); break;
    }
}

} // namespace

SArbBranchInfo* SArbBranchInfo::ParseNew(CTreeFileAccess& file)
{
    SArbBranchInfo* info = arbNewReusable<SArbBranchInfo>();
    try {
        info->ParseGeneral(file);
    } catch (...) {
        // A parse error would otherwise leak the half-filled record, since the caller never
        // receives the pointer.
        Release(info);
        throw;
    }
    return info;
}

void SArbBranchInfo::Release(SArbBranchInfo* info)
{
    // Must hand the memory back with arbFreeReusable, the counterpart of the arbNewReusable call
    // in ParseNew.
    arbDelete(info, arbFreeReusable);
}

void SArbBranchInfo::ParseGeneral(CTreeFileAccess& file)
{
    if (file.ReadInt() != 1016)
        throw ArbFileError("malformed branch data");
    // Fields may come in any order, and one that is absent keeps the value it had. If a number
    // such as 6008 appears twice, the later value stands.
    for (int32_t token = file.ReadInt(); token != 1017; token = file.ReadInt()) {
        if (token >= 6000 && token <= 6007) {
            // The eight curve tokens are consecutive, so the offset is the index: 6003 fills
            // m_cCurves[3].
            file.ReadCurve(m_cCurves[token - 6000]);
            continue;
        }
        switch (token) {
        case 6008: m_nSides = file.ReadInt(); break;
        case 6009: m_nSegments = file.ReadInt(); break;
        case 6010: m_fFirstChildPosition = file.ReadFloat(); break;
        case 6011: m_fLastChildPosition = file.ReadFloat(); break;
        case 6012: m_fChildFrequency = file.ReadFloat(); break;
        case 6013: m_aTexControls[0].m_fUScale = file.ReadFloat(); break;
        case 6014: m_aTexControls[0].m_fVScale = file.ReadFloat(); break;
        case 6015: m_aTexControls[0].m_bUAbsolute = file.ReadBool(); break;
        case 6016: m_aTexControls[0].m_bVAbsolute = file.ReadBool(); break;
        case 6017: file.ReadCurve(m_cGravityDirection); break;
        default: throw ArbFileError("malformed general branch information");
        }
    }
}

void SArbBranchInfo::SaveGeneral(CTreeFileAccess& file) const
{
    // Must stay in step with the token range in ParseGeneral, which accepts 6000 to 6007 as
    // curves.
    for (int i = 0; i < 8; ++i) {
        file.WriteInt(6000 + i);
        file.WriteCurve(m_cCurves[i]);
    }
    file.WriteInt(6008);
    file.WriteInt(m_nSides);
    file.WriteInt(6009);
    file.WriteInt(m_nSegments);
    file.WriteInt(6010);
    file.WriteFloat(m_fFirstChildPosition);
    file.WriteInt(6011);
    file.WriteFloat(m_fLastChildPosition);
    file.WriteInt(6012);
    file.WriteFloat(m_fChildFrequency);
    file.WriteInt(6013);
    file.WriteFloat(m_aTexControls[0].m_fUScale);
    file.WriteInt(6014);
    file.WriteFloat(m_aTexControls[0].m_fVScale);
    file.WriteInt(6015);
    file.WriteBool(m_aTexControls[0].m_bUAbsolute);
    file.WriteInt(6016);
    file.WriteBool(m_aTexControls[0].m_bVAbsolute);
    file.WriteInt(6017);
    file.WriteCurve(m_cGravityDirection);
}

bool SArbBranchInfo::ReadSupplementalField(CTreeFileAccess& file, int32_t token, int32_t first, int32_t last)
{
    // The range lets a caller accept just part of the table in a given section. On false the value
    // is still unread, so the caller can handle the token itself or reject it.
    if (token < first || token > last)
        return false;
    for (const SupplementalField& field : kSupplemental)
        if (field.token == token) {
            ReadField(file, *this, field);
            return true;
        }
    // Being within the range is not enough: 16000 lies between 15002 and 26023 but has no row.
    return false;
}

void SArbBranchInfo::SaveSupplementalFields(CTreeFileAccess& file, int32_t first, int32_t last) const
{
    // Stops before the read-only rows, so 23002 and 23003 stay out even when the range covers
    // them.
    for (size_t i = 0; i < kWrittenSupplemental; ++i)
        if (kSupplemental[i].token >= first && kSupplemental[i].token <= last)
            WriteField(file, *this, kSupplemental[i]);
}

void SArbBranchInfo::ParseSupplemental(CTreeFileAccess& file)
{
    // This range spans the whole table, so a token is refused only when it has no row. The stream
    // has no value lengths, which means an unknown value cannot be skipped and has to end the
    // parse.
    for (int32_t token = file.ReadInt(); token != 40008; token = file.ReadInt())
        if (!ReadSupplementalField(file, token, 15002, 26023))
            throw ArbFileError("malformed supplemental branch information");
}

void SArbBranchInfo::SaveSupplemental(CTreeFileAccess& file) const
{
    file.WriteInt(40007);
    SaveSupplementalFields(file, 15002, 26023);
    file.WriteInt(40008);
}

void SRootSupportInfo::Parse(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 40001; token = file.ReadInt()) {
        switch (token) {
        case 40002: m_nRootLevel = file.ReadInt(); break;
        case 40003: m_fRootPositionMin = file.ReadFloat(); break;
        case 40004: m_fRootPositionMax = file.ReadFloat(); break;
        case 40005: m_fRootFrequency = file.ReadFloat(); break;
        // ParseGeneral reads the 1016 that follows 40006 and runs through 1017, leaving the stream
        // at the next root token.
        case 40006: ParseGeneral(file); break;
        // Here the token just read is itself the block's opening mark, which is why
        // ParseSupplemental does not look for 40007 again.
        case 40007: ParseSupplemental(file); break;
        default: throw ArbFileError("malformed root support info");
        }
    }
}

void SRootSupportInfo::Save(CTreeFileAccess& file) const
{
    file.WriteInt(40000);
    file.WriteInt(40002);
    file.WriteInt(m_nRootLevel);
    file.WriteInt(40003);
    file.WriteFloat(m_fRootPositionMin);
    file.WriteInt(40004);
    file.WriteFloat(m_fRootPositionMax);
    file.WriteInt(40005);
    file.WriteFloat(m_fRootFrequency);
    // The general block needs its section token and then its own 1016 and 1017 around SaveGeneral,
    // whereas SaveSupplemental writes both of its marks itself.
    file.WriteInt(40006);
    file.WriteInt(1016);
    SaveGeneral(file);
    file.WriteInt(1017);
    SaveSupplemental(file);
    file.WriteInt(40001);
}
