#pragma once
// Scenarios. Main thread only.
#include <cstdint>
#include <string>

class ScenarioManager {
public:
    // The one static manager.
    static ScenarioManager* GetInstance();
    // Whether a scenario is loaded.
    bool IsActive() const { return active_; }
    // Scenario load and unload mark the manager; terrain is the scenario's terrain folder name.
    void SetActive(bool on) { active_ = on; }
    void SetTerrain(std::string terrain) { terrain_ = std::move(terrain); }
    const std::string& Terrain() const { return terrain_; }
    // The scenario's text for a localisation key, or null (scenarios bring no texts yet).
    const char16_t* FindLocString(const char*) const { return nullptr; }
    // Whether a scenario is active and any of the flag bits is set.
    bool HasFlag(uint32_t bits) const { return active_ && (flags_ & bits) != 0; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

private:
    bool active_ = false;
    uint32_t flags_ = 0;
    std::string terrain_;
};

// Set while an offline scenario runs.
extern int scenModeActive;

// The path of a file under the running scenario's terrain folder ("scenarios/terrain/<terrain>/").
std::string scenResolveTerrainPath(ScenarioManager* manager, const char* file, int flags);
