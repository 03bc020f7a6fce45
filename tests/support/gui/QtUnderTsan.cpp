// ThreadSanitizer's defaults for a test binary that paints Qt widgets. Painting the dialog's
// group box makes Qt hand image work to its own thread pool, which passes jobs under Qt's
// futex-based mutex; ThreadSanitizer cannot see that lock and reports the pool's malloc, free
// and memmove calls as races. Those calls come from Qt, which is not instrumented: this flag
// makes ThreadSanitizer check interceptors only when our own (instrumented) code calls them,
// so races in our code are still found. TSAN_OPTIONS from the environment is applied on top.

extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
