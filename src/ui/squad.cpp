#include "ui/squad.h"

#include "core/pname.h"
#include "ui/chat_session.h"

#include <cstdio>

SquadReplyTexts squadHandleReply(const HCCommandNotice& n)
{
    SquadReplyTexts t;
    switch (n.result) {
    case 0: t.key = "error.notleader"; break;
    case 1: t.key = n.command.type == 2 ? "proposal.nominate" : "proposal.command"; break;
    case 5: t.key = "appointed"; break;
    case 8: t.key = "removed"; break;
    default: t.key = "command.notice"; break;
    }
    t.args[0] = std::to_string(n.command.unit);
    t.args[1] = pnameText(n.command.valueA);
    t.args[2] = std::to_string(n.command.type);
    t.args[3] = std::to_string(n.result);
    t.count = 4;
    // Attack (9) and defend (11) orders are objectives.
    t.objective = n.result >= 3 && (n.command.type == 9 || n.command.type == 11);
    return t;
}
