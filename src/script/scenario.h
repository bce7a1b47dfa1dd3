#pragma once
// Scenarios. Main thread only.

class ScenarioManager {
public:
    // The one static manager.
    static ScenarioManager* GetInstance();
    // Whether a scenario is loaded.
    bool IsActive() const { return active_; }

private:
    bool active_ = false;
};
