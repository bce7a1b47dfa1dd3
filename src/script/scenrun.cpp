// Scenario objects on their occasions, and the round and stage transitions that move them.
// Scripts run from here may add, run or clear objects: every walk collects its objects first and
// frees nothing it holds until it ends.
#include "script/scenario.h"

#include "script/tutevent.h"
#include "script/tutorial.h"

#include "app/gmlp.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "world/trnent.h"

#include <algorithm>
#include <strings.h>

namespace {

// The key a handler object's record is registered under: its name, or its function without one.
const char* handlerKey(const ScenarioObject* o) { return o->name.empty() ? o->text.c_str() : o->name.c_str(); }

// A marker for registrations that keep nothing of their own here: the tutorial manager owns the
// handler record, which a script may also remove, so the record is never reached through it.
char g_registered;

} // namespace

uint32_t ScenarioManager::now() const { return clock_ ? clock_() : uint32_t(gmlpFrameTime); }

bool ScenarioManager::PassesFilters(const ScenarioObject* o) const
{
    return o && (!o->team || o->team == GetTeam()) && (!o->round || o->round == round) &&
           (!o->stage || o->stage == stage);
}

void ScenarioManager::RegisterObject(ScenarioObject* o, uint32_t occasion, const char* argument)
{
    if (!o || o->retired || !PassesFilters(o) || !o->RegistersOn(occasion))
        return;
    if (occasion & SCENARIO_ON_RUN) {
        const uint32_t t = now();
        if (o->nextRun && t < uint32_t(o->nextRun))
            return;
        if (o->repeat)
            o->nextRun = o->repeat < 0 ? 86400000 : int32_t(t + uint32_t(o->repeat) * 1000u);
    }
    TutorialManager* tm = TutorialManager::GetInstance();
    switch (o->kind) {
    case ScenarioObject::TYPE_INCLUDE:
        tm->RunScriptFile(o->text.c_str());
        break;
    case ScenarioObject::TYPE_AREA: {
        auto* area = static_cast<ScenarioArea*>(o);
        if (area->handle)
            break;
        if (area->points.size() == 2) {
            ScenarioPoint& a = area->points[0];
            ScenarioPoint& b = area->points[1];
            ScenarioPoint lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
            ScenarioPoint hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
            a = lo;
            b = hi;
        }
        TutorialHandler* h = tm->AddAreaHandlerEmpty(area->text.c_str(), area->name.c_str());
        if (!h)
            break;
        h->time = area->height;
        for (const ScenarioPoint& p : area->points)
            h->points.push_back({p.x, p.y, p.z});
        if (area->height && !area->points.empty())
            h->radius = float(area->points[0].z);
        area->handle = &g_registered;
        break;
    }
    case ScenarioObject::TYPE_LOCATION: {
        auto* l = static_cast<ScenarioWorldObject*>(o);
        if (l->handle)
            break;
        if (tm->AddLocationHandler(l->text.c_str(), l->name.c_str(), l->x, l->y, l->z, float(l->heading)))
            l->handle = &g_registered;
        break;
    }
    case ScenarioObject::TYPE_CALL:
        if (argument && strcasecmp(argument, o->text.c_str()) == 0)
            tm->RunCode(static_cast<ScenarioCall*>(o)->code.c_str());
        break;
    case ScenarioObject::TYPE_CHAT:
        chatWPrintf("%s", uiLocString2(o->text.c_str()));
        break;
    case ScenarioObject::TYPE_HANDLER:
        tm->CallFunction("RegisterState", {o->name.c_str(), o->text.c_str()});
        break;
    case ScenarioObject::TYPE_BOUNDARY: {
        auto* b = static_cast<ScenarioBoundary*>(o);
        const size_t n = b->vertices.size();
        for (size_t i = 0; i < n; ++i)
            std::copy(b->vertices[(i + 1) % n].start, b->vertices[(i + 1) % n].start + 3, b->vertices[i].end);
        break;
    }
    default:
        // Models, effects, sounds, walls, volumes, waypoints and messages come with the world
        // pieces they are placed in.
        break;
    }
}

void ScenarioManager::UnregisterObject(ScenarioObject* o)
{
    if (!o)
        return;
    TutorialManager* tm = TutorialManager::GetInstance();
    switch (o->kind) {
    case ScenarioObject::TYPE_AREA:
    case ScenarioObject::TYPE_LOCATION:
        if (o->handle)
            tm->RemoveHandler(handlerKey(o));
        o->handle = nullptr;
        break;
    case ScenarioObject::TYPE_HANDLER:
        tm->CallFunction("UnregisterState", {o->name.c_str()});
        break;
    default:
        break;
    }
}

void ScenarioManager::walk(const std::vector<ScenarioObject*>& list, int on, uint32_t occasion, const char* argument)
{
    ++walkDepth_;
    for (ScenarioObject* o : list) {
        if (o->retired)
            continue;
        if (on)
            RegisterObject(o, occasion, argument);
        else
            UnregisterObject(o);
    }
    if (--walkDepth_ == 0)
        retired_.clear();
}

void ScenarioManager::RunObject(const char* name, int on, const char* argument)
{
    if (!name)
        return;
    std::vector<ScenarioObject*> list;
    for (ScenarioObject* o : namedObjects)
        if (o->name == name)
            list.push_back(o);
    walk(list, on, SCENARIO_ON_RUN, argument);
}

void ScenarioManager::RunObject(int32_t kind, int on, const char* argument)
{
    std::vector<ScenarioObject*> list;
    for (const auto& o : objects)
        if (o->kind == kind)
            list.push_back(o.get());
    walk(list, on, SCENARIO_ON_RUN, argument);
}

void ScenarioManager::LoadObjects(uint32_t occasion)
{
    std::vector<ScenarioObject*> list;
    for (const auto& o : objects)
        list.push_back(o.get());
    walk(list, 1, occasion, nullptr);
    trnObjectsChanged(true);
}

void ScenarioManager::OnStageChange(int r, int s)
{
    if (r == round) {
        if (s == stage)
            return;
        RunObject("onstageend", 1);
    } else {
        RunObject("onstageend", 1);
        RunObject("onroundend", 1);
    }
    std::vector<ScenarioObject*> leaving, entering;
    for (const auto& o : objects)
        if (o->round == round && o->stage == stage)
            leaving.push_back(o.get());
    walk(leaving, 0, 0, nullptr);
    const bool roundChanged = r != round;
    round = r;
    stage = s;
    for (const auto& o : objects)
        if (o->round == round && o->stage == stage)
            entering.push_back(o.get());
    walk(entering, 1, SCENARIO_ON_CONTENT, nullptr);
    if (roundChanged) {
        RunObject("onroundstart", 1);
        RunObject("onstagestart", 1);
    } else {
        RunObject("onstagestart", 1);
    }
    if (uiInGame()) {
        RunObject("onspawn", 1);
        LoadObjects(SCENARIO_ON_SPAWN);
    }
}

int ScenarioManager::SetRound(int r)
{
    if (r == -1)
        r = round + 1;
    if (r != round)
        OnStageChange(r, 1);
    return round;
}

int ScenarioManager::SetStage(int s)
{
    if (s == -1)
        s = stage + 1;
    if (s != stage)
        OnStageChange(round, s);
    return stage;
}
