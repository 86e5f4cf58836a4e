#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "dll_tolvex.h"

namespace veltrix::core::loader {

std::vector<Text> DefaultCandidates() {
    std::vector<Text> candidates;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, size_t(n));
        dir.erase(dir.find_last_of('/') + 1);
        candidates.push_back(FromUtf8(dir + "libTolvex.so"));
    }
    candidates.push_back(u"libTolvex.so");  // the system's search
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
