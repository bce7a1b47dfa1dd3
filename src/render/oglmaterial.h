#pragma once
// Counted material: legacy material index, texture slots and a shader program by name.
// Least behaviour: slots hold texture-table indices; nothing is bound or uploaded yet.
// Main thread only.
#include "core/referenced.h"
#include <string>
#include <vector>

class oglMaterial : public Referenced {
public:
    oglMaterial() = default;
    // A copy has every member of the original and no holder yet.
    oglMaterial(const oglMaterial&) = default;

    // Replaces the program name and sets the use-program flag.
    void setProgramName(std::string name)
    {
        m_programName = std::move(name);
        m_useProgram = true;
    }
    const std::string& programName() const { return m_programName; }
    bool usesProgram() const { return m_useProgram; }
    // Puts a texture-table index (negative: none) into a slot, growing the slots to slot + 4.
    void setTexture(unsigned slot, int textureIndex)
    {
        if (slot >= m_slots.size())
            m_slots.resize(slot + 4, -1);
        m_slots[slot] = textureIndex;
    }
    int texture(unsigned slot) const { return slot < m_slots.size() ? m_slots[slot] : -1; }
    int textureSlotCount() const { return int(m_slots.size()); }

    int legacyMaterial = -1;

private:
    std::vector<int> m_slots;
    std::string m_programName;
    bool m_useProgram = false;
};
