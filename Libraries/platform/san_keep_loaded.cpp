// Linked into the executables of sanitizer builds only.
//
// System libraries (GL drivers, X11 and D-Bus through SDL) are loaded with dlopen and may be
// unloaded before LeakSanitizer runs at exit. What they leaked then has no module name, and
// the suppressions, which name system libraries only, can't match it. Unloading nothing keeps
// every module mapped, so their leaks are still attributed and the project's own stay reported.
extern "C" __attribute__((visibility("default"))) int dlclose(void*)
{
    return 0;
}
