#pragma once
// Tutorial events posted by the look controls. Least behaviour until the tutorial code exists:
// the single manager counts the events it is given.

#include <cstdint>
#include <map>
#include <string>

class TutorialManager {
public:
    static TutorialManager* GetInstance();
    void PostEvent(int kind, int code, int value);
    // An event that carries a text (the chat line).
    void PostEvent(int kind, const char* text);
    // An input event for key handlers: pointers to its code, pressed flag and value.
    void PostEvent(int kind, const uint32_t* code, const uint32_t* pressed, const int32_t* value);
    int eventCount() const { return m_events; }
    // The player's completion mask of a tutorial by name, as the game host tells it (also
    // recorded in the client's journal).
    void SetTutorialStatus(const char* name, uint64_t mask);
    // Set when a tutorial or a scenario rules script starts; nothing clears it but tests.
    void Start() { m_started = true; }
    bool IsStarted() const { return m_started; }
    void ResetForTest() { m_started = false; }
    // The stored mask, 0 when none.
    uint64_t GetTutorialStatus(const std::string& name) const
    {
        auto it = m_status.find(name);
        return it == m_status.end() ? 0 : it->second;
    }

private:
    int m_events = 0;
    bool m_started = false;
    std::map<std::string, uint64_t> m_status;
};
