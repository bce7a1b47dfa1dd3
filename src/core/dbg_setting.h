#pragma once
// Our settings (environment variables) and the debug log.

// A setting whose value can't be used: one error line (standard error and the log file) naming
// it, its value and what it takes. The caller ignores the setting or fails, as it documents.
void dbgSettingRefused(const char* name, const char* value, const char* expected);

#include <cstddef>
#include <vector>

// A setting's list of numbers split by commas ("150,2000,900"). Every field must be a number in
// [lo, hi] (whole numbers only where `whole`), with nothing before or after it; a blank field,
// a bad number or more than `most` of them refuse the whole list: the result is then empty.
std::vector<double> dbgSettingNumberList(const char* text, double lo, double hi, bool whole, size_t most);
