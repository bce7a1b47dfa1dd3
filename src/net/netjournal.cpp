#include "net/netjournal.h"

#include <cstdarg>
#include <cstdio>

namespace {
std::vector<std::string> g_lines;
// The dropped lines' buffers, taken again by the next lines: a journal that has filled once
// allocates nothing for the lines after (effects without definitions journal every spawn).
std::vector<std::string> g_spare;
constexpr size_t kKeep = 4096; // a long session keeps the newest lines only

void dropOldest(size_t count)
{
    g_spare.reserve(kKeep);
    for (size_t i = 0; i < count; ++i)
        g_spare.push_back(std::move(g_lines[i]));
    g_lines.erase(g_lines.begin(), g_lines.begin() + long(count));
}
} // namespace

void netJournal(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_lines.size() >= kKeep)
        dropOldest(kKeep / 2);
    if (g_spare.empty()) {
        g_lines.emplace_back(text);
        return;
    }
    std::string line = std::move(g_spare.back());
    g_spare.pop_back();
    line.assign(text);
    g_lines.push_back(std::move(line));
}

const std::vector<std::string>& netJournalLines() { return g_lines; }
void netJournalClear() { dropOldest(g_lines.size()); }

int netJournalCount(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : g_lines)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}
