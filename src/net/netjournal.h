#pragma once
// Journal of the effects the game-server client has on its neighbours (loading text, chat
// lines, scripts, voice, texture theme, trees, terrain) while those subsystems are not built:
// each call appends one line with its arguments. Main thread only.
#include <string>
#include <vector>

void netJournal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every line since the last clear, oldest first.
const std::vector<std::string>& netJournalLines();
void netJournalClear();
// How many lines begin with prefix.
int netJournalCount(const std::string& prefix);
