#include "netns_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char **environ;

namespace tolvex_netns {
namespace {

const char *IpTool() {
    static const char *found = [] {
        for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
            if (access(path, X_OK) == 0) return path;
        }
        return static_cast<const char *>(nullptr);
    }();
    return found;
}

// Namespaces alive in this process, for the exit and signal hooks. Fixed
// storage: the signal hook must not allocate.
constexpr int kMaxLive = 32;
char liveNames[kMaxLive][64];
std::atomic<bool> liveUsed[kMaxLive];
std::mutex liveMutex;

// What `ip netns delete` does: detach the bind mount and remove its file. The
// namespace itself goes when nothing uses it any more.
void RemoveNamespaceFile(const char *name) {
    char path[96];
    std::snprintf(path, sizeof path, "/run/netns/%.63s", name);
    umount2(path, MNT_DETACH);
    unlink(path);
}

// Forked children inherit the hooks; only the process that made the lab removes it.
pid_t ownerPid = 0;

void RemoveAllLive() {
    if (getpid() != ownerPid) return;
    for (int i = 0; i < kMaxLive; ++i) {
        if (liveUsed[i].exchange(false)) RemoveNamespaceFile(liveNames[i]);
    }
}

void OnFatalSignal(int number) {
    RemoveAllLive();
    std::signal(number, SIG_DFL);
    raise(number);
}

void InstallHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        ownerPid = getpid();
        std::atexit(RemoveAllLive);
        for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP}) std::signal(s, OnFatalSignal);
    });
}

void Track(const std::string &name) {
    std::lock_guard<std::mutex> lock(liveMutex);
    for (int i = 0; i < kMaxLive; ++i) {
        if (!liveUsed[i]) {
            std::snprintf(liveNames[i], sizeof liveNames[i], "%s", name.c_str());
            liveUsed[i] = true;
            return;
        }
    }
}

void Untrack(const std::string &name) {
    std::lock_guard<std::mutex> lock(liveMutex);
    for (int i = 0; i < kMaxLive; ++i) {
        if (liveUsed[i] && name == liveNames[i]) liveUsed[i] = false;
    }
}

std::atomic<int> labCounter{0};

}  // namespace

int Run(const std::vector<std::string> &argv, std::string *output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char chunk[512];
    for (;;) {
        const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (output) *output = text;
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Unavailable() {
    if (geteuid() != 0) return "network namespaces need root; these tests run as root in CI";
    if (IpTool() == nullptr) return "the ip tool (iproute2) is not installed";
    static const std::string probe = [] {
        const std::string name = "tvx" + std::to_string(getpid()) + "probe";
        std::string output;
        if (Run({IpTool(), "netns", "add", name}, &output) != 0) return "ip netns add fails here: " + output;
        Run({IpTool(), "netns", "delete", name});
        return std::string();
    }();
    return probe;
}

std::string ModuleMac(int network, char separator) {
    char text[18];
    std::snprintf(text, sizeof text, "02%c10%c20%c30%c40%c%02X", separator, separator, separator, separator,
                  separator, network & 0xFF);
    return text;
}

Lab::Lab(int networks) : networks_(networks) {
    const std::string base = "tvx" + std::to_string(getpid()) + "-" + std::to_string(labCounter++);
    names_.push_back(base + "-pc");
    for (int k = 1; k <= networks; ++k) names_.push_back(base + "-net" + std::to_string(k));
}

Lab::~Lab() {
    Leave();
    Remove();
}

bool Lab::Ip(const std::vector<std::string> &arguments, std::string *error) {
    std::vector<std::string> argv{IpTool()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    if (Run(argv, &output) == 0) return true;
    if (error) {
        *error = "ip";
        for (const std::string &a : arguments) *error += " " + a;
        *error += ": " + output;
    }
    return false;
}

bool Lab::Create(std::string *error) {
    InstallHooks();
    for (const std::string &name : names_) {
        if (!Ip({"netns", "add", name}, error)) return false;
        Track(name);
        created_ = true;
        if (!Ip({"-n", name, "link", "set", "lo", "up"}, error)) return false;
    }
    for (int k = 1; k <= networks_; ++k) {
        const std::string pcAdapter = "pc" + std::to_string(k);
        const std::string net = "10.201." + std::to_string(k) + ".";
        // Made inside the PC namespace and its peer moved straight on: the
        // machine's own namespace never sees either end.
        if (!Ip({"-n", pcName(), "link", "add", pcAdapter, "type", "veth", "peer", "name", "eth0", "netns",
                 networkName(k)},
                error) ||
            !Ip({"-n", networkName(k), "link", "set", "eth0", "address", ModuleMac(k)}, error) ||
            !Ip({"-n", pcName(), "addr", "add", net + "1/24", "dev", pcAdapter}, error) ||
            !Ip({"-n", networkName(k), "addr", "add", net + "2/24", "dev", "eth0"}, error) ||
            !Ip({"-n", pcName(), "link", "set", pcAdapter, "up"}, error) ||
            !Ip({"-n", networkName(k), "link", "set", "eth0", "up"}, error)) {
            return false;
        }
    }
    return true;
}

bool Lab::AddNetworkAddress(int network, const std::string &address, std::string *error) {
    return Ip({"-n", networkName(network), "addr", "add", address + "/24", "dev", "eth0"}, error);
}

bool Lab::AddNetworkAddresses(int network, const std::vector<std::string> &addresses, std::string *error) {
    std::string batch;
    for (const std::string &address : addresses) batch += "addr add " + address + "/24 dev eth0\n";
    char file[] = "/tmp/tolvex-lab-addresses-XXXXXX";
    const int fd = mkstemp(file);
    if (fd < 0) {
        if (error) *error = "mkstemp: " + std::string(std::strerror(errno));
        return false;
    }
    const bool written = write(fd, batch.data(), batch.size()) == static_cast<ssize_t>(batch.size());
    close(fd);
    const bool added = written && Ip({"-n", networkName(network), "-batch", file}, error);
    unlink(file);
    if (!written && error) *error = "cannot write the address batch";
    return added;
}

bool Lab::Enter(const std::string &name) {
    if (originalNamespace_ < 0) {
        originalNamespace_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (originalNamespace_ < 0) return false;
    }
    const std::string path = "/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
}

bool Lab::EnterPc() { return Enter(pcName()); }
bool Lab::EnterNetwork(int network) { return Enter(networkName(network)); }

void Lab::Leave() {
    if (originalNamespace_ < 0) return;
    setns(originalNamespace_, CLONE_NEWNET);
    close(originalNamespace_);
    originalNamespace_ = -1;
}

std::string Lab::PcNeighbour(const std::string &address) {
    std::string output;
    Run({IpTool(), "-n", pcName(), "neigh", "show", address}, &output);
    return output;
}

std::string Lab::AwaitPermanentPcNeighbour(const std::string &address) {
    std::string entry;
    for (int i = 0; i < 100; ++i) {
        entry = PcNeighbour(address);
        if (entry.find("PERMANENT") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return entry;
}

void Lab::Remove() {
    if (!created_) return;
    for (const std::string &name : names_) {
        Ip({"netns", "delete", name}, nullptr);
        Untrack(name);
    }
    created_ = false;
}

}  // namespace tolvex_netns
