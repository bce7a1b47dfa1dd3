#include "net/netjournal.h"

#include <cstdarg>
#include <cstdio>

namespace {
std::vector<std::string> g_lines;
constexpr size_t kKeep = 4096; // a long session keeps the newest lines only
} // namespace

void netJournal(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_lines.size() >= kKeep)
        g_lines.erase(g_lines.begin(), g_lines.begin() + long(kKeep / 2));
    g_lines.emplace_back(text);
}

const std::vector<std::string>& netJournalLines() { return g_lines; }
void netJournalClear() { g_lines.clear(); }

int netJournalCount(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : g_lines)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}
