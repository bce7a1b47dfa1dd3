#pragma once
// Our settings (environment variables) and the debug log.

// A setting whose value can't be used: one error line (standard error and the log file) naming
// it, its value and what it takes. The caller ignores the setting or fails, as it documents.
void dbgSettingRefused(const char* name, const char* value, const char* expected);
