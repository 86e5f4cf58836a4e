#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "dll_tolvex.h"

namespace veltrix::core::loader {

// Next to the program, then the system's search; each by its development
// name and, where the runtime library may be installed alone, by its SONAME.
std::vector<Text> DefaultCandidates() {
    std::vector<std::string> places;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, size_t(n));
        dir.erase(dir.find_last_of('/') + 1);
        places.push_back(dir);
    }
    places.push_back("");
    std::vector<Text> candidates;
    for (const std::string &place : places) {
        candidates.push_back(FromUtf8(place + "libTolvex.so"));
#ifdef TOLVEX_LIBRARY_MAJOR
        candidates.push_back(FromUtf8(place + "libTolvex.so." + std::to_string(TOLVEX_LIBRARY_MAJOR)));
#endif
    }
    return candidates;
}

void *Open(const Text &file, Text *why) {
    void *handle = dlopen(ToUtf8(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && why) {
        const char *error = dlerror();
        *why = FromUtf8(error ? error : "dlopen failed");
    }
    return handle;
}

void *Find(void *handle, const char *name) { return dlsym(handle, name); }

}  // namespace veltrix::core::loader
