// What LeakSanitizer (asan preset) is not to report in the base tests. glibc's newlocale,
// behind std::locale("NAME"), builds its list of locale folders with argz_add_sep when
// LOCPATH is set and never frees it: one small block per call, which the comma-locale test
// makes once. glibc has no frame pointers, so the fast unwinder's stack of that block often
// ends at argz_add_sep, short of newlocale. Unused outside a sanitizer build.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:__newlocale\n"
           "leak:__argz_add_sep\n";
}
