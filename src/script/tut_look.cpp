#include "script/tut_look.h"

#include "net/netjournal.h"

TutorialManager* TutorialManager::GetInstance()
{
    static TutorialManager manager;
    return &manager;
}

void TutorialManager::PostEvent(int, int, int) { ++m_events; }
void TutorialManager::PostEvent(int, const uint32_t*, const uint32_t*, const int32_t*) { ++m_events; }

void TutorialManager::SetTutorialStatus(const char* name, uint32_t mask)
{
    netJournal("TutorialManager::SetTutorialStatus %s %u", name, mask);
}
