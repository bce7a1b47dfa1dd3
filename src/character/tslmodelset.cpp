/*
 * Owns lists of models and chooses which one is updated and drawn. Models enter through add and go
 * back through releaseAll, which the destructor and move assignment also run. A level set keeps
 * one index, current, picked from distances; updating and rendering then touch that model alone.
 * The tslModelAlt functions pass a call on to the set that alternative names, and since each set
 * has its own current, a switch brings in whatever was last selected there.
 */
#include "character/tslmodelset.h"

#include "character/tsl_local.h"

// ---------------------------------------------------------------- list

tslModelList& tslModelList::operator=(tslModelList&& other) noexcept
{
    if (this != &other) {
        releaseAll();
        // The old models were released first because overwriting the vector would lose the only
        // pointers this list has to them. The self check keeps an assignment to itself from
        // releasing the models it should keep.
        models = std::move(other.models);
        other.models.clear();
    }
    return *this;
}

tslModelList::~tslModelList() { releaseAll(); }

tslModel* tslModelList::add(tslModel* model)
{
    models.push_back(model);
    return model;
}

tslModel* tslModelList::firstVisible()
{
    for (tslModel* m : models)
        if (m && m->visible)
            return m;
    return nullptr;
}

tslModel* tslModelList::forDistance(float distance)
{
    // List order decides, so levels belong in the list nearest first. With lodFar 50, 150 and 0, a
    // distance of 100 gives the second model and 500 gives the third.
    for (tslModel* m : models)
        if (m && (m->lodFar == 0 || float(m->lodFar) >= distance))
            return m;
    return nullptr;
}

tslModel* tslModelList::get(int index)
{
    return index >= 0 && size_t(index) < models.size() ? models[size_t(index)] : nullptr;
}

void tslModelList::setVisible(int index, bool visible)
{
    if (tslModel* m = tslModelList::get(index))
        m->visible = visible ? 1 : 0;
}

// Unlike forDistance this can show several models at once: with lodFar 50, 150 and 0, a distance
// of 100 hides the first and shows both others.
void tslModelList::visibleByDistance(uint32_t distance)
{
    for (tslModel* m : models)
        if (m)
            m->visible = m->lodFar == 0 || m->lodFar >= distance ? 1 : 0;
}

void tslModelList::updateVisible(bool force, bool fireEvents)
{
    for (tslModel* m : models)
        if (m && m->visible)
            m->update(force, fireEvents);
}

bool tslModelList::renderVisible(bool force)
{
    bool any = false;
    for (tslModel* m : models)
        if (m && m->visible)
            any |= tslRenderModel(m, force ? 1 : 0) != 0;
    return any;
}

void tslModelList::releaseAll()
{
    for (tslModel* m : models)
        tslReleaseModel(m);
    models.clear();
}

// ---------------------------------------------------------------- levels

tslModelLOD& tslModelLOD::operator=(tslModelLOD&& other) noexcept
{
    tslModelList::operator=(std::move(other));
    // other keeps its index, but its list is now empty, so get returns null for it.
    current = other.current;
    return *this;
}

tslModel* tslModelLOD::currentModel() { return get(current); }

// Showing another level hides the one shown before. Hiding the current level leaves none current,
// while hiding a different one just clears that model's flag.
void tslModelLOD::setCurrent(int index, bool visible)
{
    tslModel* m = get(index);
    if (!m)
        return;
    if (visible && current != index) {
        if (tslModel* was = get(current))
            was->visible = 0;
        current = index;
    } else if (!visible && current == index) {
        m->visible = 0;
        current = -1;
    }
    m->visible = visible ? 1 : 0;
}

void tslModelLOD::selectByDistance(uint32_t far, uint32_t near)
{
    current = -1;
    for (size_t i = 0; i < models.size(); ++i) {
        const tslModel* m = models[i];
        if (m && (m->lodFar == 0 || m->lodFar >= far)) {
            current = int32_t(i);
            break;
        }
    }
    tslModel* chosen = get(current);
    // The far distance may pick a level whose lodNear is still beyond the near distance, so nearer
    // levels are tried, closest index first. With lodNear 0, 40 and 120, level 1 chosen and near
    // 30, the choice falls back to level 0. If none fits, the far choice stays.
    if (current > 0 && chosen && near < chosen->lodNear)
        for (int32_t i = current - 1; i >= 0; --i) {
            const tslModel* m = models[size_t(i)];
            if (m && (m->lodNear == 0 || m->lodNear <= near)) {
                current = i;
                break;
            }
        }
}

void tslModelLOD::updateCurrent(bool force, bool fireEvents)
{
    if (tslModel* m = currentModel())
        m->update(force, fireEvents);
}

bool tslModelLOD::renderCurrent(bool force)
{
    tslModel* m = currentModel();
    // A hidden current model counts as drawn, since tslRenderModel returns 1 for it; false means
    // no current model or a failed draw.
    return m && tslRenderModel(m, force ? 1 : 0) != 0;
}

// ---------------------------------------------------------------- two sets

namespace {
// The mask keeps the index at 0 or 1 whatever alternative holds.
tslModelLOD* inUse(tslModelAlt* set) { return set ? &set->sets[set->alternative & 1] : nullptr; }
} // namespace

tslModel* tslModelAltAdd(tslModelAlt* set, int index, tslModel* model)
{
    if (set && (index == 0 || index == 1))
        set->sets[index].add(model);
    return model;
}

tslModel* tslModelAltGetCurrent(tslModelAlt* set)
{
    tslModelLOD* s = inUse(set);
    return s ? s->currentModel() : nullptr;
}

tslModel* tslModelAltForDistance(tslModelAlt* set, float distance)
{
    tslModelLOD* s = inUse(set);
    return s ? s->forDistance(distance) : nullptr;
}

std::vector<tslModel*>& tslModelAltCollect(tslModelAlt* set, std::vector<tslModel*>& out)
{
    out.clear();
    if (set)
        for (const tslModelLOD& s : set->sets)
            out.insert(out.end(), s.models.begin(), s.models.end());
    return out;
}

void tslModelAltSelect(tslModelAlt* set, int index)
{
    if (set && index != set->alternative && (index == 0 || index == 1) && !set->sets[index].models.empty())
        set->alternative = index;
}

void tslModelAltSelectByDistance(tslModelAlt* set, uint32_t far, uint32_t near)
{
    if (tslModelLOD* s = inUse(set))
        s->selectByDistance(far, near);
}

void tslModelAltUpdate(tslModelAlt* set, bool force, bool fireEvents)
{
    if (tslModel* m = tslModelAltGetCurrent(set))
        m->update(force, fireEvents);
}

int tslModelAltRender(tslModelAlt* set, int force)
{
    tslModelLOD* s = inUse(set);
    return s && s->renderCurrent(force != 0) ? 1 : 0;
}

void tslModelAltReleaseAll(tslModelAlt* set)
{
    if (!set)
        return;
    // alternative and both current indices stay as they were; lookups give null until models are
    // added again.
    set->sets[0].releaseAll();
    set->sets[1].releaseAll();
}
