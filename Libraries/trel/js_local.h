#pragma once
// Shared inside the script bridge (and by its tests for the failure seams).
#include "trel/js.h"

#include <cstdarg>

namespace Trel::js {

enum : uint32_t { PRIVATE_SLOT = 0, PARENT_SLOT = 1 };
// Runaway recursion becomes "too much recursion" well before the thread's stack ends.
constexpr size_t NATIVE_STACK_QUOTA = 1024 * 1024;
// The collector's allocation threshold in MiB; the heap itself is not capped.
constexpr uint32_t ALLOCATION_THRESHOLD_MB = 6;
// Texts cross the bridge cut to this many UTF-16 units.
constexpr size_t MAX_TEXT_UNITS = 16383;

// Formats into the log callback, when one is set.
void jsLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports and clears the pending exception, if any, through the error reporter.
void jsReportPending(JSContext* cx);
// Queues a finalised native for release once the collection ends.
void jsQueueRelease(Object* native);
// The global's script object, or null.
JSObject* jsGlobalScriptObject();
// Units to keep of a text of `length` units cut to `max`, without splitting a pair.
size_t jsCutLength(const char16_t* text, size_t length, size_t max);

namespace testing {
// The next context creation in Init fails (once).
void FailNextContext();
// The next script object creation fails (once).
void FailNextObject();
bool TakeObjectFailure();
} // namespace testing

} // namespace Trel::js
