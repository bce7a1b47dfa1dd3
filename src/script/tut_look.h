#pragma once
// Tutorial events posted by the look controls. Least behaviour until the tutorial code exists:
// the single manager counts the events it is given.

class TutorialManager {
public:
    static TutorialManager* GetInstance();
    void PostEvent(int kind, int code, int value);
    int eventCount() const { return m_events; }

private:
    int m_events = 0;
};
