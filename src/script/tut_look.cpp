#include "script/tut_look.h"

TutorialManager* TutorialManager::GetInstance()
{
    static TutorialManager manager;
    return &manager;
}

void TutorialManager::PostEvent(int, int, int) { ++m_events; }
