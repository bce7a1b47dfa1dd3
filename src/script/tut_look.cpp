/*
 * Counts posted events without looking at their values and stores a status mask per name,
 * journaling it first; handlers and scripts play no part, and a null name is stored under the
 * empty key.
 */
#include "script/tut_look.h"

#include "net/netjournal.h"

TutorialManager* TutorialManager::GetInstance()
{
    static TutorialManager manager;
    return &manager;
}

void TutorialManager::PostEvent(int, int, int) { ++m_events; }
void TutorialManager::PostEvent(int, const char*) { ++m_events; }
void TutorialManager::PostEvent(int, const uint32_t*, const uint32_t*, const int32_t*) { ++m_events; }

void TutorialManager::SetTutorialStatus(const char* name, uint64_t mask)
{
    netJournal("TutorialManager::SetTutorialStatus %s %llu", name, (unsigned long long)mask);
    m_status[name ? name : ""] = mask;
}
