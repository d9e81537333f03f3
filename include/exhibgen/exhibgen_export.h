// EXHIBGEN_API marks what the exhibgen library exports: the functions and
// classes of exhibgen.h and the functions of exhibgen_c.h. A C and C++
// header. The shared library exports nothing else, everything else being
// built hidden. On Windows, where the DLL exports what is marked, a program
// that links exhibgen.dll may define EXHIBGEN_SHARED, as the CMake target
// exhibgen::exhibgen_shared does, for direct calls; one that links the
// static library defines nothing.
#ifndef EXHIBGEN_EXHIBGEN_EXPORT_H_
#define EXHIBGEN_EXHIBGEN_EXPORT_H_

#if defined(_WIN32)
#if defined(EXHIBGEN_BUILDING_LIBRARY)
#define EXHIBGEN_API __declspec(dllexport)
#elif defined(EXHIBGEN_SHARED)
#define EXHIBGEN_API __declspec(dllimport)
#else
#define EXHIBGEN_API
#endif
#elif defined(__GNUC__)
#define EXHIBGEN_API __attribute__((visibility("default")))
#else
#define EXHIBGEN_API
#endif

#endif  // EXHIBGEN_EXHIBGEN_EXPORT_H_
