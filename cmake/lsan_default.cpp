// Built into the sanitized programs only. LeakSanitizer's default
// suppressions are the bytes of tests/lsan.supp (leaks inside system
// libraries), so that a program run by hand needs no LSAN_OPTIONS for them.
extern const unsigned char zr_lsan_supp[];

extern "C" const char* __lsan_default_suppressions() { return reinterpret_cast<const char*>(zr_lsan_supp); }

// Libraries stay loaded until the process ends. Mesa unloads its GL driver
// when the window closes; what the driver's globals held would then be
// reported as leaked, against a library LeakSanitizer can no longer name, so
// no suppression could match it.
extern "C" int dlclose(void*) { return 0; }
