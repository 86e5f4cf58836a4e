// Linux: the permanent neighbour entry of address assignment, made by
// "ip neigh replace ADDRESS lladdr MAC nud permanent dev IFACE".
//
// The interface is the one the kernel routes the address through (longest
// matching prefix of the calling thread's network namespace). The tool is
// started without a shell by a double fork: the intermediate child forks the
// tool and exits at once, and only that child is reaped here, by its pid, so
// no zombie is left and the host's own children and SIGCHLD handling are not
// touched. Nothing here allocates memory.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace tolvex::platform {
namespace {

constexpr const char *kToolPaths[] = {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads an 8-digit hexadecimal field of /proc/net/route; false if malformed.
bool ParseHexField(const char *text, int length, std::uint32_t *value) {
    if (length != 8) return false;
    std::uint32_t v = 0;
    for (int i = 0; i < length; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return false;
        v = (v << 4) | static_cast<std::uint32_t>(digit);
    }
    *value = v;
    return true;
}

int PrefixLength(std::uint32_t mask) {
    int bits = 0;
    for (; mask != 0; mask &= mask - 1) ++bits;
    return bits;
}

struct RouteChoice {
    bool found;
    int prefix;
    long metric;
    char iface[IF_NAMESIZE];
};

// One line of the route table: Iface Destination Gateway Flags RefCnt Use
// Metric Mask ... Destination and Mask are the raw network-order words.
void ConsiderRouteLine(const char *line, int length, std::uint32_t address, RouteChoice *choice) {
    const char *fields[8];
    int lengths[8];
    int count = 0;
    int i = 0;
    while (i < length && count < 8) {
        while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= length) break;
        fields[count] = line + i;
        const int start = i;
        while (i < length && line[i] != ' ' && line[i] != '\t') ++i;
        lengths[count++] = i - start;
    }
    if (count < 8 || lengths[0] >= IF_NAMESIZE) return;
    std::uint32_t destination = 0, flags = 0, mask = 0;
    if (!ParseHexField(fields[1], lengths[1], &destination)) return;  // also skips the header line
    if (lengths[3] != 4) return;
    for (int k = 0; k < 4; ++k) {
        const int digit = HexValue(fields[3][k]);
        if (digit < 0) return;
        flags = (flags << 4) | static_cast<std::uint32_t>(digit);
    }
    if (!ParseHexField(fields[7], lengths[7], &mask)) return;
    if ((flags & 0x1) == 0) return;  // RTF_UP
    // The words are read back as the kernel printed them: the same value the
    // network-order address has in memory on this machine.
    if ((address & mask) != destination) return;
    long metric = 0;
    for (int k = 0; k < lengths[6]; ++k) {
        if (fields[6][k] < '0' || fields[6][k] > '9') return;
        metric = metric * 10 + (fields[6][k] - '0');
    }
    const int prefix = PrefixLength(mask);
    if (choice->found && (prefix < choice->prefix || (prefix == choice->prefix && metric >= choice->metric))) {
        return;
    }
    choice->found = true;
    choice->prefix = prefix;
    choice->metric = metric;
    int k = 0;
    for (; k < lengths[0]; ++k) choice->iface[k] = fields[0][k];
    choice->iface[k] = '\0';
}

bool FindRouteInterface(std::uint32_t address, char iface[IF_NAMESIZE]) {
    // The thread's own view: a thread may have entered another network namespace.
    int fd = open("/proc/thread-self/net/route", O_RDONLY | O_CLOEXEC);
    if (fd < 0) fd = open("/proc/self/net/route", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    RouteChoice choice{};
    char line[256];
    int lineLength = 0;
    bool overlong = false;
    char chunk[512];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                if (!overlong) ConsiderRouteLine(line, lineLength, address, &choice);
                lineLength = 0;
                overlong = false;
            } else if (lineLength < static_cast<int>(sizeof line)) {
                line[lineLength++] = chunk[i];
            } else {
                overlong = true;
            }
        }
    }
    close(fd);
    if (!choice.found) return false;
    for (int i = 0; i < IF_NAMESIZE; ++i) iface[i] = choice.iface[i];
    return true;
}

// The address as the tool gets it: plain dotted text of at most 15 characters.
bool CopyAddressText(const char *address, char out[16]) {
    int i = 0;
    for (; address[i] != '\0'; ++i) {
        if (i >= 15 || !((address[i] >= '0' && address[i] <= '9') || address[i] == '.')) return false;
        out[i] = address[i];
    }
    out[i] = '\0';
    return i > 0;
}

// "0A-1B-2C-3D-4E-5F" or "0A:1B:..." to the tool's "0A:1B:2C:3D:4E:5F".
bool CopyMacText(const char *mac, char out[18]) {
    for (int i = 0; i < 17; ++i) {
        const char c = mac[i];
        if (i % 3 == 2) {
            if (c != '-' && c != ':') return false;
            out[i] = ':';
        } else {
            if (HexValue(c) < 0) return false;
            out[i] = c;
        }
    }
    if (mac[17] != '\0') return false;
    out[17] = '\0';
    return true;
}

// In the grandchild: only async-signal-safe calls from here on.
[[noreturn]] void ExecTool(const char *path, char *const argv[], char *const envp[]) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
    }
#ifdef SYS_close_range
    syscall(SYS_close_range, 3u, ~0u, 0u);  // the host's descriptors stay with the host
#endif
    execve(path, argv, envp);
    _exit(127);
}

}  // namespace

bool StartNeighbourEntryTool(const char *address, const char *mac) {
    if (address == nullptr || mac == nullptr) return false;
    char addressText[16];
    char macText[18];
    if (!CopyAddressText(address, addressText) || !CopyMacText(mac, macText)) return false;
    // The classic conversion also takes short and octal forms; the tool gets
    // the plain four-part text of the same address.
    const std::uint32_t target = inet_addr(addressText);
    if (target == INADDR_NONE) return false;
    in_addr canonical{};
    canonical.s_addr = target;
    if (inet_ntop(AF_INET, &canonical, addressText, sizeof addressText) == nullptr) return false;
    char iface[IF_NAMESIZE];
    if (!FindRouteInterface(target, iface)) return false;
    const char *tool = nullptr;
    for (const char *path : kToolPaths) {
        if (access(path, X_OK) == 0) {
            tool = path;
            break;
        }
    }
    if (tool == nullptr) return false;

    char arg0[] = "ip", arg1[] = "neigh", arg2[] = "replace", arg4[] = "lladdr", arg6[] = "nud",
         arg7[] = "permanent", arg8[] = "dev";
    char *const argv[] = {arg0, arg1, arg2, addressText, arg4, macText, arg6, arg7, arg8, iface, nullptr};
    char env0[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin", env1[] = "LC_ALL=C";
    char *const envp[] = {env0, env1, nullptr};

    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t tool_pid = fork();
        if (tool_pid == 0) ExecTool(tool, argv, envp);
        _exit(tool_pid < 0 ? 1 : 0);
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // ECHILD: the host ignores SIGCHLD or reaped the child itself; the tool runs either way.
    if (reaped < 0) return errno == ECHILD;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tolvex::platform
