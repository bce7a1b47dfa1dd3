#include "vegetation/atf.h"

void atfInitShaders() {}

bool atfLoadForest() { return true; }
void atfKillForest() {}
void vegSetZoduve(int) {}

namespace {
int g_treeCalls = 0;
}

TreeInstance* atfAddTreeInstance(int, const float*, OBJECT*, bool)
{
    ++g_treeCalls;
    return nullptr;
}

int atfTreeInstanceCalls() { return g_treeCalls; }
