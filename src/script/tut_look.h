#pragma once
// Tutorial events posted by the look controls. Least behaviour until the tutorial code exists:
// the single manager counts the events it is given.

#include <cstdint>

class TutorialManager {
public:
    static TutorialManager* GetInstance();
    void PostEvent(int kind, int code, int value);
    // An input event for key handlers: pointers to its code, pressed flag and value.
    void PostEvent(int kind, const uint32_t* code, const uint32_t* pressed, const int32_t* value);
    int eventCount() const { return m_events; }
    // The progress mask of a tutorial by name (recorded in the client's journal).
    void SetTutorialStatus(const char* name, uint32_t mask);
    // Set when a tutorial or a scenario rules script starts; nothing clears it but tests.
    void Start() { m_started = true; }
    bool IsStarted() const { return m_started; }
    void ResetForTest() { m_started = false; }

private:
    int m_events = 0;
    bool m_started = false;
};
