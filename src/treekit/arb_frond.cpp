// The frond sections: frond information with its maps, and the supplemental frond values.
#include "treekit/arb_frond.h"

#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_sections.h"

#include <string>

namespace {

const char kDefaultProfile[] =
    "BezierSpline 0.0 1.0 0.0 { 3 0 0.00138887 0.337009 0.941501 0.132767 0.493215 0.998903 1 0.00102074 "
    "0.23702 1 -6.24607e-008 0.307222 -0.951638 0.126974 }";

[[noreturn]] void Malformed(const char* what, int32_t token)
{
    throw ArbFileError((std::string(what) + " (token " + std::to_string(token) + ")").c_str());
}

} // namespace

CFrondEngine::CFrondEngine()
{
    m_cProfile.Parse(kDefaultProfile);
}

void CFrondEngine::ParseFrondInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 13001; token = file.ReadInt()) {
        switch (token) {
        case 13002: m_nLevel = file.ReadInt(); break;
        case 13003: m_nType = file.ReadInt(); break;
        case 13004: m_nBlades = file.ReadInt(); break;
        case 13005: file.ReadCurve(m_cProfile); break;
        case 13006: m_nProfileSegments = file.ReadInt(); break;
        case 13007: m_bEnabled = file.ReadBool(); break;
        case 13009: m_nLodLevels = file.ReadInt(); break;
        case 13010: m_fLodStart = file.ReadFloat(); break;
        case 13011: m_fLodEnd = file.ReadFloat(); break;
        case 13012: m_fLodRandomBlend = file.ReadFloat(); break;
        case 13013: m_fLargeGuideFraction = file.ReadFloat(); break;
        case 14007: m_nMinLodSegments = file.ReadInt(); break;
        case 14008: m_nMinLodProfileSegments = file.ReadInt(); break;
        case 13008: {
            m_aMaps.clear();
            // No reserve: a huge count runs out of bytes before it runs out of memory.
            const int32_t count = file.ReadInt();
            for (int32_t k = 0; k < count; ++k) {
                file.ReadInt(); // the block's begin token, taken as it is
                SFrondMap map;
                for (int32_t field = file.ReadInt(); field != 14001; field = file.ReadInt()) {
                    switch (field) {
                    case 14002: {
                        ArbString name;
                        file.ReadString(name);
                        map.m_strName = arbFileNamePart(name);
                        break;
                    }
                    case 14003: map.m_fSizeScale = file.ReadFloat(); break;
                    case 14004: map.m_fSizeFactor = file.ReadFloat(); break;
                    case 14005: map.m_fMinAngle = file.ReadFloat(); break;
                    case 14006: map.m_fMaxAngle = file.ReadFloat(); break;
                    default: Malformed("malformed frond texture information", field);
                    }
                }
                m_aMaps.push_back(map);
            }
            break;
        }
        default: Malformed("malformed frond info", token);
        }
    }
}

void CFrondEngine::ParseSupplementalFrondInfo(CTreeFileAccess& file)
{
    for (int32_t token = file.ReadInt(); token != 25001; token = file.ReadInt()) {
        switch (token) {
        case 25003: m_nConditionLevel = file.ReadInt(); break;
        case 25002: m_fConditionThreshold = file.ReadFloat(); break;
        case 25004: m_nAboveCondition = file.ReadInt(); break;
        case 25005: m_nBelowCondition = file.ReadInt(); break;
        case 25006: m_nOverrideSegments = file.ReadInt(); break;
        case 25007: m_bUseOverrideSegments = file.ReadBool(); break;
        default: Malformed("malformed supplemental frond info", token);
        }
    }
}

void CFrondEngine::SaveFrondInfo(CTreeFileAccess& file) const
{
    file.WriteInt(13000);
    file.WriteInt(13002);
    file.WriteInt(m_nLevel);
    file.WriteInt(13003);
    file.WriteInt(m_nType);
    file.WriteInt(13004);
    file.WriteInt(m_nBlades);
    file.WriteInt(13005);
    file.WriteCurve(m_cProfile);
    file.WriteInt(13006);
    file.WriteInt(m_nProfileSegments);
    file.WriteInt(13007);
    file.WriteBool(m_bEnabled);
    file.WriteInt(13009);
    file.WriteInt(m_nLodLevels);
    file.WriteInt(13010);
    file.WriteFloat(m_fLodStart);
    file.WriteInt(13011);
    file.WriteFloat(m_fLodEnd);
    file.WriteInt(13012);
    file.WriteFloat(m_fLodRandomBlend);
    file.WriteInt(13013);
    file.WriteFloat(m_fLargeGuideFraction);
    file.WriteInt(14007);
    file.WriteInt(m_nMinLodSegments);
    file.WriteInt(14008);
    file.WriteInt(m_nMinLodProfileSegments);
    file.WriteInt(13008);
    file.WriteInt(static_cast<int32_t>(m_aMaps.size()));
    for (const SFrondMap& map : m_aMaps) {
        file.WriteInt(14000);
        file.WriteInt(14002);
        file.WriteString(map.m_strName);
        file.WriteInt(14003);
        file.WriteFloat(map.m_fSizeScale);
        file.WriteInt(14004);
        file.WriteFloat(map.m_fSizeFactor);
        file.WriteInt(14005);
        file.WriteFloat(map.m_fMinAngle);
        file.WriteInt(14006);
        file.WriteFloat(map.m_fMaxAngle);
        file.WriteInt(14001);
    }
    file.WriteInt(13001);
}

void CFrondEngine::SaveSupplementalFrondInfo(CTreeFileAccess& file) const
{
    file.WriteInt(25000);
    file.WriteInt(25003);
    file.WriteInt(m_nConditionLevel);
    file.WriteInt(25002);
    file.WriteFloat(m_fConditionThreshold);
    file.WriteInt(25004);
    file.WriteInt(m_nAboveCondition);
    file.WriteInt(25005);
    file.WriteInt(m_nBelowCondition);
    file.WriteInt(25006);
    file.WriteInt(m_nOverrideSegments);
    file.WriteInt(25007);
    file.WriteBool(m_bUseOverrideSegments);
    file.WriteInt(25001);
}
