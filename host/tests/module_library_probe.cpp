// A library of one function for the loader's tests: nothing in it keeps it loaded once closed.
extern "C" __attribute__((visibility("default"))) int module_library_probe() { return 42; }
