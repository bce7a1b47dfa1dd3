#pragma once
// Tests read the weapons log lines: while capture is on every line is also kept (the last 4096).
#include <deque>
#include <string>

void weapLogCapture(bool on);
// Lines kept that contain text.
int weapLogCount(const char* text);
const std::deque<std::string>& weapLogLines();
