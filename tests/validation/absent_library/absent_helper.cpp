// A library of the author's own that a gauge module needs, built where the module is not: the
// loader does not find it when the host loads the module.
#if defined(_WIN32)
#define HELPER_EXPORT __declspec(dllexport)
#else
#define HELPER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" HELPER_EXPORT int AbsentHelperValue() { return 1; }
