// Sanitizer settings live in the test programs themselves, so that every way of starting a
// test (ctest, by hand, under a debugger) runs with the same ones. The sanitizer runtime looks
// these functions up by name before main().
extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1";
}

// Leaks of third-party code that the sanitizer may pass over, one function a line
// ("leak:FcConfigInit"), never a whole library: a library-wide entry would hide our own
// objects allocated through that library too (tests/kit/test_leak_detection.cpp proves they are
// reported). The whole suite runs without any entry today.
__attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
