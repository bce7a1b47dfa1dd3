#pragma once
// Model sets by distance: a list that owns its models (tslModelList), detail levels of which one
// is current (tslModelLOD; a level serves far distances up to its model's lodFar, 0 = no limit,
// and is not used while the near distance lies below its lodNear), and two level sets of which
// one is in use (tslModelAlt, e.g. a body and its parachuting variant). Destroying a set returns
// its models to the model pool. Main thread only.
#include <cstdint>
#include <vector>

struct tslModel;

class tslModelList {
public:
    tslModelList() = default;
    tslModelList(tslModelList&& other) noexcept : models(std::move(other.models)) { other.models.clear(); }
    tslModelList& operator=(tslModelList&& other) noexcept;
    tslModelList(const tslModelList&) = delete;
    tslModelList& operator=(const tslModelList&) = delete;
    virtual ~tslModelList();

    virtual tslModel* add(tslModel* model);  // null is appended too
    virtual tslModel* firstVisible();
    // The first model whose lodFar is 0 or at least the distance.
    virtual tslModel* forDistance(float distance);
    virtual tslModel* get(int index);
    virtual void setVisible(int index, bool visible);
    virtual void visibleByDistance(uint32_t distance);
    virtual void updateVisible(bool force, bool fireEvents);
    virtual bool renderVisible(bool force);
    void releaseAll();

    std::vector<tslModel*> models;
};

class tslModelLOD : public tslModelList {
public:
    tslModelLOD() = default;
    tslModelLOD(tslModelLOD&& other) noexcept : tslModelList(std::move(other)), current(other.current) {}
    tslModelLOD& operator=(tslModelLOD&& other) noexcept;

    // The list's operations in the same slots, on the current level.
    tslModel* firstVisible() override { return currentModel(); }
    void setVisible(int index, bool visible) override { setCurrent(index, visible); }
    void visibleByDistance(uint32_t distance) override { selectByDistance(distance, 0); }
    void updateVisible(bool force, bool fireEvents) override { updateCurrent(force, fireEvents); }
    bool renderVisible(bool force) override { return renderCurrent(force); }

    tslModel* currentModel();
    void setCurrent(int index, bool visible);
    // Changes only current, never a visible flag; -1 when no level serves the far distance.
    void selectByDistance(uint32_t far, uint32_t near);
    void updateCurrent(bool force, bool fireEvents);
    bool renderCurrent(bool force);
    int32_t currentIndex() const { return current; }

    int32_t current = 0;  // -1: none
};

class tslModelAlt {
public:
    tslModelAlt() = default;
    tslModelAlt(tslModelAlt&&) noexcept = default;
    tslModelAlt& operator=(tslModelAlt&&) noexcept = default;
    virtual ~tslModelAlt() = default;  // the sets release their models

    int32_t alternative = 0;
    tslModelLOD sets[2];
};

tslModel* tslModelAltAdd(tslModelAlt* set, int index, tslModel* model);
tslModel* tslModelAltGetCurrent(tslModelAlt* set);
tslModel* tslModelAltForDistance(tslModelAlt* set, float distance);
// Empties out, then the models of set 0 and of set 1 in order.
std::vector<tslModel*>& tslModelAltCollect(tslModelAlt* set, std::vector<tslModel*>& out);
// Only to a set that holds a model.
void tslModelAltSelect(tslModelAlt* set, int index);
void tslModelAltSelectByDistance(tslModelAlt* set, uint32_t far, uint32_t near);
void tslModelAltUpdate(tslModelAlt* set, bool force = false, bool fireEvents = false);
int tslModelAltRender(tslModelAlt* set, int force);
void tslModelAltReleaseAll(tslModelAlt* set);

// The trooper animation's names for them.
inline void tslModelAltSelectLOD(tslModelAlt* set, uint32_t far, uint32_t near)
{
    tslModelAltSelectByDistance(set, far, near);
}
inline tslModel* tslModelAltCurrentModel(tslModelAlt* set) { return tslModelAltGetCurrent(set); }
inline void tslModelAltClear(tslModelAlt* set) { tslModelAltReleaseAll(set); }
