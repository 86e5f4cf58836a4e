// Replays fuzz inputs through the real-socket harness without libFuzzer: on
// Windows (Winsock backend, under Wine here) and anywhere a corpus is to be
// checked again. Arguments: files or folders of inputs. Exit status 0 when
// every input passed; a broken rule aborts with its message.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "peer_harness.h"

namespace {

int ReplayFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named first, so that a broken rule's message follows the input that broke it.
    std::fprintf(stderr, "%s\n", path.filename().string().c_str());
    realfuzz::RunInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    int failed = 0, replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto &file : files) {
                failed += ReplayFile(file);
                ++replayed;
            }
        } else {
            failed += ReplayFile(path);
            ++replayed;
        }
    }
    std::printf("replay: %d inputs, %d unreadable\n", replayed, failed);
    return failed == 0 && replayed > 0 ? 0 : 1;
}
