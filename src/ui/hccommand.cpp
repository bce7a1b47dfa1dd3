#include "ui/hccommand.h"

#include "net/chat.h"
#include "net/netjournal.h"
#include "nurl/nurl.h"

int hcSendCommand(int t, int kind, int country, int branch)
{
    if (country < 0 || country > 7 || branch < 0 || branch > 3 || (country != 0 && branch == 0))
        return -NURL_EINVAL;
    netJournal("hcSendCommand %d %d %d %d", t, kind, country, branch);
    HCCommand command;
    command.type = uint32_t(kind);
    command.five = uint8_t(country);
    command.three = uint8_t(branch);
    return chatSendCommand(t, &command);
}
