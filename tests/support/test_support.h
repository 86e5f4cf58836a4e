// Helpers shared by the library tests.
#ifndef TOLVEX_TEST_SUPPORT_H
#define TOLVEX_TEST_SUPPORT_H

#include <dirent.h>

namespace tolvex_test {

// Number of file descriptors the process holds now.
inline int OpenDescriptorCount() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
        --count;  // the directory stream itself
    }
    return count;
}

}  // namespace tolvex_test

#endif
