// Sanitizer settings of the window's test programs, compiled into each of them.
extern "C" {
// Third-party libraries that keep allocations for the life of the process.
__attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libdbus\n"
           "leak:libodbc\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Widgets\n"
           "leak:libQt6Sql\n"
           "leak:libdcmdata\n"
           "leak:libdcmnet\n"
           "leak:libofstd\n"
           "leak:liboflog\n"
           "leak:libcrypto\n";
}
__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
