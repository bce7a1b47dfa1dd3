#include "ui/hccommand.h"

#include "net/netjournal.h"

// stand-in: the chat and command subsystem's nomination acceptance message replaces the journal line
bool hcSendNominationAccept(HCCommand* record, int t, uint32_t unit)
{
    if (!record || t < 0 || unit < 1 || unit > 32767)
        return false;
    netJournal("hcSendNominationAccept %d unit=%u", t, unsigned(unit));
    return true;
}
