#include "ui/chat_session.h"

void chatShow() {}
void chatLoadBadWords() {}
