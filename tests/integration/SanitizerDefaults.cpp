// Defaults for AddressSanitizer when this test program is built with it. GLib and
// GUPnP have no frame pointers, so the fast unwinder cuts allocation stacks short at
// g_malloc; the slow one gives full stacks, which tests/lsan.supp matches on.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
