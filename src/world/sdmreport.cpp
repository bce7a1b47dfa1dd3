/*
 * Collects per-model figures during the build and writes the closing sections of the build log
 * from them. Placing code gets a model's entry through sdmModelStatsOf and feeds it counts and
 * slope deltas; sdmWriteReport then prints the warnings, the figures and the problems derived from
 * them. Everything lives in the shared build state, whose log must be set before a report function
 * runs. The warnings and missing-name lists are emptied once printed, but the model figures stay.
 */
#include "world/sdmbuild.h"

#include "platform/plat_time.h"
#include "world/obpool.h"

#include <cfloat>
#include <cstring>
#include <iomanip>
#include <map>

namespace {

constexpr const char* kReportFrame = "========================================";

std::ostream& reportOut()
{
    return *sdmBuildState().log;
}

// A line end of the report: the log is flushed behind every line.
std::ostream& lineEnd(std::ostream& o)
{
    return o << "\n" << std::flush;
}

// A title longer than the usual frame needs a matching frame passed in.
void reportSection(const char* title, const char* frame = kReportFrame)
{
    reportOut() << lineEnd << lineEnd << frame << lineEnd << title << lineEnd << frame << lineEnd;
}


// The sub-object box of the first name found: each name exact, then as a part, in turn.
bool baseBox(const POOL_OBJECT* model, std::initializer_list<const char*> names, float box[2][3])
{
    for (const char* name : names) {
        for (int part = 0; part < 2; ++part) {
            // Each attempt starts from an inverted box, so nothing from an earlier attempt carries
            // over. After a false return the box holds no usable extent.
            for (int i = 0; i < 3; ++i)
                box[0][i] = FLT_MAX, box[1][i] = -FLT_MAX;
            if (part ? obpoolFindBoxByNamePart(model, box, name, nullptr) : obpoolFindBoxByName(model, box, name, nullptr))
                return true;
        }
    }
    return false;
}

// The deltas are sorted from largest down, so index 0 is the maximum and index 10 is what remains
// after setting the ten largest aside. With fewer values the answer is 0.
float delta(const SdmModelStats& s, size_t i)
{
    return i < s.slopeDeltas.size() ? s.slopeDeltas[i] : 0.0f;
}

// Containers are replaced by their instances and cell ground is not placed on slopes like an
// object, so neither appears in the model sections.
bool reported(const SdmModelStats& s)
{
    return !(s.model->flags & POOL_INSTANCE_ONLY) && s.model->modelClass != POOL_CLASS_CELL;
}

} // namespace

std::string sdmModelText(const POOL_OBJECT* model)
{
    // The pool's path names the model's file; its folder part is what stands before the name.
    const char* path = model->path;
    // Both separators count and the last one wins. It is kept in the result: path "a/b.x" with
    // name "c" gives "a/c".
    const char* cut = std::strrchr(path, '/');
    if (const char* back = std::strrchr(path, '\\'); back && (!cut || back > cut))
        cut = back;
    return std::string(path, cut ? size_t(cut + 1 - path) : 0) + model->name;
}

// Asking for an entry creates it, which also keeps the model out of the unused models section.
SdmModelStats& sdmModelStatsOf(const POOL_OBJECT* model)
{
    SdmModelStats& s = sdmBuildState().modelStats[sdmModelText(model)];
    s.model = model;
    return s;
}

// Keeps the list in descending order, which delta() relies on: adding 2 to {3, 1} gives {3, 2, 1}.
void sdmAddSlopeDelta(SdmModelStats& stats, float delta)
{
    auto it = stats.slopeDeltas.begin();
    while (it != stats.slopeDeltas.end() && *it > delta)
        ++it;
    stats.slopeDeltas.insert(it, delta);
}

// Each problem starts with "; " so that the text can follow the model name directly. An empty
// result means no problem was found.
std::string sdmModelProblems(const SdmModelStats& s)
{
    std::ostringstream p;
    p << std::fixed << std::setprecision(2);
    const int mode = s.model->placeMode;
    const float d0 = delta(s, 0), d10 = delta(s, 10);
    if (mode == 5 || mode == 11) {
        if (s.nonPlanarPlaces < 11)
            p << "; improper place mode";
        float box[2][3];
        if (!baseBox(s.model, {"bottombase", "topbase"}, box)) {
            p << "; base object missing";
        } else {
            // With a base top of 2.0 and an eleventh largest delta of 3.5 the base is 1.50 too
            // short; with a largest delta of 1.2 it is 0.80 too high. Both cannot hold at once, as
            // d10 never exceeds d0. Without recorded deltas both are 0.
            const float shortBy = d10 - box[1][2], highBy = box[1][2] - d0;
            if (shortBy > 0.01f)
                p << "; base is " << shortBy << " units too short";
            if (highBy > 0.01f)
                p << "; base is " << highBy << " units too high";
        }
    } else if (mode != 12) {
        if (mode != 16 && s.model->boxMax[2] > 0.01f)
            p << "; underground";
        // Exactly 11 non-planar places passes both this test and the opposite one for modes 5 and
        // 11.
        if (s.nonPlanarPlaces > 11)
            p << "; improper place mode";
    }
    if ((mode == 6 || mode == 13) && s.model->modelClass == POOL_CLASS_BUILDING && s.steepPlaces > 11)
        p << "; too many steep places for sheared building";
    // Mode 5 lands here too, after its base checks.
    if (mode < 6 || mode == 7 || mode == 8 || mode == 9)
        p << "; deprecated place mode";
    return p.str();
}

void sdmWriteModelSeverityReport()
{
    reportOut() << lineEnd << lineEnd << kReportFrame << lineEnd << "====== Model Performance Severity ======" << lineEnd << kReportFrame << lineEnd;
    std::multimap<float, const POOL_OBJECT*> ranked; // 1 / severity; equal keys keep their order
    for (const auto& [name, s] : sdmBuildState().modelStats) {
        int vertices = 0, branches = 0;
        float size = 0.0f;
        obpoolGetModelStats(s.model, &vertices, &branches, &size);
        if (vertices > 600 || branches > 3) {
            // For example 1200 vertices, 2 branches, 50 instances and size 400 give 2 + 2 + 0.5 +
            // 0.5 = 5.
            const float severity =
                float(vertices) / 600.0f + float(branches) + float(s.instances) / 100.0f + size / 800.0f;
            // The map sorts upward, so the reciprocal puts the most severe model first; printing
            // inverts it back.
            ranked.emplace(1.0f / severity, s.model);
        }
    }
    for (const auto& [key, model] : ranked)
        if (model->modelClass != POOL_CLASS_CELL)
            reportOut() << 1.0f / key << ": " << sdmModelText(model) << lineEnd;
}

// startMs must come from platMonotonicMs as well. Whole seconds are printed, so 61999 ms shows as
// 61.
void sdmWriteReport(uint64_t startMs)
{
    SdmBuildState& s = sdmBuildState();
    reportOut() << lineEnd << lineEnd << "build process completed in: " << unsigned((platMonotonicMs() - startMs) / 1000)
          << " seconds." << lineEnd;
    reportSection("============ Missing Models ============");
    for (const std::string& name : s.missingModels)
        reportOut() << name << lineEnd;
    s.missingModels.clear();
    reportSection("============ Unused Models =============");
    // A model counts as used once it has a stats entry, even if that entry belongs to a container
    // or cell ground that later sections skip.
    for (const auto& [name, model] : obpoolGetModelList())
        if (model->modelClass != POOL_CLASS_NONE && model->modelClass != POOL_CLASS_VEHICLE
            && model->modelClass != POOL_CLASS_CLOUD && !s.modelStats.count(sdmModelText(model)))
            reportOut() << sdmModelText(model) << lineEnd;
    reportSection("====== Missing Place 11 Top-Bases ======");
    for (const std::string& name : s.missingTopBases)
        reportOut() << name << lineEnd;
    s.missingTopBases.clear();
    reportSection("====== Missing Place 11 Bottom-Bases ======", "===========================================");
    for (const std::string& name : s.missingBottomBases)
        reportOut() << name << lineEnd;
    s.missingBottomBases.clear();
    reportSection("======== Strat Parsing Warnings ========");
    reportOut() << s.stratWarnings.str();
    s.stratWarnings.str("");
    reportSection("========= DTL Parsing Warnings =========");
    reportOut() << s.dtlWarnings.str();
    s.dtlWarnings.str("");
    reportSection("============= Model Stats ==============");
    for (const auto& [name, m] : s.modelStats) {
        if (!reported(m))
            continue;
        reportOut() << name << ": total instance count(" << m.instances << ")";
        // Slope figures are left out for place mode 16.
        if (m.model->placeMode != 16)
            reportOut() << "; steep places(" << m.steepPlaces << "); non-planar places(" << m.nonPlanarPlaces
                  << "); max slope delta(" << delta(m, 0) << "); max capped slope delta:(" << delta(m, 10) << ")";
        reportOut() << lineEnd;
    }
    reportSection("============ Model Problems ============");
    std::ostringstream problems;
    for (const auto& [name, m] : s.modelStats) {
        if (!reported(m))
            continue;
        const std::string text = sdmModelProblems(m);
        if (!text.empty())
            problems << name << text << "\n";
    }
    reportOut() << problems.str() << lineEnd;
    sdmWriteModelSeverityReport();
    reportOut() << lineEnd << lineEnd << kReportFrame << lineEnd << "============== End of Log ==============" << lineEnd << kReportFrame << lineEnd << lineEnd;
    reportOut().flush();
}
