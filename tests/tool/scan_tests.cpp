// tolvex scan inside the namespace lab: 200 modules on 4 networks, each
// listed once with its address and its network's broadcast address, in the
// wait window; a point-to-point link (a tun device that this test holds)
// gets no query.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "discovery_fixture.h"
#include "module_discovery.h"
#include "module_setup.h"
#include "tcp_server.h"
#include "tool_runner.h"

namespace {

using tolvexsim::DiscoveryResponder;
using tolvexsim::SimulatedModule;

constexpr int kNetworks = 4;
constexpr int kModulesPerNetwork = 50;
constexpr int kWaitMs = 2000;

std::string ModuleAddress(int network, int i) { return "10.201." + std::to_string(network) + "." + std::to_string(10 + i); }
std::string ModuleMacText(int network, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "02-5C-00-00-%02X-%02X", network, i);
    return text;
}

// A tun device in the calling thread's namespace, held open by the test: every
// packet routed to it can be read here.
class TunDevice {
public:
    bool Open(const std::string &name) {
        fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return false;
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
        if (ioctl(fd_, TUNSETIFF, &request) != 0) return false;
        return fcntl(fd_, F_SETFL, O_NONBLOCK) == 0;
    }
    ~TunDevice() {
        if (fd_ >= 0) close(fd_);
    }
    // Datagrams to UDP port `port` among the packets that arrived so far.
    int UdpPacketsTo(int port) {
        int count = 0;
        unsigned char packet[2048];
        for (ssize_t got; (got = read(fd_, packet, sizeof packet)) > 0;) {
            if (got < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) continue;
            const int header = (packet[0] & 0x0F) * 4;
            if (got < header + 4) continue;
            if (((packet[header + 2] << 8) | packet[header + 3]) == port) ++count;
        }
        return count;
    }

private:
    int fd_ = -1;
};

class ScanTest : public DiscoveryLabTest {
protected:
    // `modules` modules on network k; `alsoMac` (if given) answers there too, from 10.201.k.99.
    void StartModules(int network, int modules = kModulesPerNetwork, const std::string &alsoMac = "") {
        std::vector<SimulatedModule> simulated;
        if (!alsoMac.empty()) simulated.push_back(Module("10.201." + std::to_string(network) + ".99", alsoMac.c_str()));
        for (int i = 0; i < modules; ++i) {
            simulated.push_back(Module(ModuleAddress(network, i), ModuleMacText(network, i).c_str()));
        }
        Responder(network, simulated);
    }
};

TEST_F(ScanTest, EveryModuleOnEveryNetworkOnceWithinTheWindow) {
    if (tooltest::UnderRunner()) GTEST_SKIP() << "scan runs natively only";
    ASSERT_NO_FATAL_FAILURE(BuildLab(kNetworks));
    for (int k = 1; k < kNetworks; ++k) ASSERT_NO_FATAL_FAILURE(StartModules(k));
    // The last network also hears from a module of the first (the same MAC): listed once.
    ASSERT_NO_FATAL_FAILURE(StartModules(kNetworks, kModulesPerNetwork, ModuleMacText(1, 0)));

    // The point-to-point link, in the PC namespace with this thread.
    TunDevice tun;
    const std::string tunName = "tvxp" + std::to_string(getpid() % 100000);
    ASSERT_TRUE(tun.Open(tunName));
    std::string error;
    ASSERT_TRUE(lab_->Ip({"-n", lab_->pcName(), "addr", "add", "10.203.0.1/24", "dev", tunName}, &error)) << error;
    ASSERT_TRUE(lab_->Ip({"-n", lab_->pcName(), "link", "set", tunName, "up"}, &error)) << error;
    {
        // A query sent to that network's broadcast address does arrive at the tun device.
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(30718);
        inet_pton(AF_INET, "10.203.0.255", &to.sin_addr);
        const unsigned char query[4] = {0, 0, 0, 0xF6};
        ASSERT_EQ(sendto(s, query, 4, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 4);
        close(s);
        usleep(100 * 1000);
        ASSERT_EQ(tun.UdpPacketsTo(30718), 1) << "the tun device does not see what is routed to it";
    }

    const tooltest::Outcome outcome = tooltest::Run({"--json", "scan", "--wait", std::to_string(kWaitMs)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "tolvex scan: 200 modules\n");

    std::map<std::string, std::pair<std::string, std::string>> listed;  // MAC -> address, broadcast
    std::istringstream lines(outcome.out);
    int count = 0;
    for (std::string text; std::getline(lines, text); ++count) {
        // {"mac":"<17>","ip":"<address>","broadcast":"<address>"}
        const size_t ip = text.find("\",\"ip\":\"");
        const size_t broadcast = text.find("\",\"broadcast\":\"");
        ASSERT_TRUE(text.rfind("{\"mac\":\"", 0) == 0 && ip == 25 && broadcast != std::string::npos &&
                    text.size() > broadcast + 15 && text.compare(text.size() - 2, 2, "\"}") == 0)
            << text;
        const std::string mac = text.substr(8, 17);
        const std::string address = text.substr(ip + 8, broadcast - ip - 8);
        const std::string network = text.substr(broadcast + 15, text.size() - 2 - broadcast - 15);
        EXPECT_TRUE(listed.emplace(mac, std::make_pair(address, network)).second) << "listed twice: " << text;
    }
    EXPECT_EQ(count, kNetworks * kModulesPerNetwork);
    for (int k = 1; k <= kNetworks; ++k) {
        for (int i = 0; i < kModulesPerNetwork; ++i) {
            auto found = listed.find(ModuleMacText(k, i));
            ASSERT_NE(found, listed.end()) << ModuleMacText(k, i);
            if (k == 1 && i == 0 && found->second.first == "10.201.4.99") {  // its twin answered first
                EXPECT_EQ(found->second.second, "10.201.4.255");
                continue;
            }
            EXPECT_EQ(found->second.first, ModuleAddress(k, i));
            EXPECT_EQ(found->second.second, "10.201." + std::to_string(k) + ".255");
        }
        EXPECT_EQ(responders_[k - 1]->QueryCount(), 1) << "network " << k;
    }
    // One window for all networks: a scan that waited per network, or restarted
    // its window on replies, would take several windows. How close it comes to
    // the window is measured by scripts/scan-memory.sh, not asserted here.
    EXPECT_GE(outcome.elapsedMs, kWaitMs);
    EXPECT_LT(outcome.elapsedMs, 2 * kWaitMs);
    RecordProperty("elapsed_ms", std::to_string(outcome.elapsedMs));
    EXPECT_EQ(tun.UdpPacketsTo(30718), 0) << "the point-to-point link was queried";

    // The text form: MAC, address, broadcast address.
    const tooltest::Outcome text = tooltest::Run({"--quiet", "scan", "--wait", "300"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), kNetworks * kModulesPerNetwork);
    EXPECT_NE(text.out.find(ModuleMacText(3, 49) + " " + ModuleAddress(3, 49) + " 10.201.3.255\n"), std::string::npos)
        << text.out;

    // find: the first network's 50 replies do not match, the second network has the module.
    const tooltest::Outcome found = tooltest::Run({"--timeout", "300", "find", ModuleMacText(2, 7)});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, ModuleAddress(2, 7) + "\n");
    const tooltest::Outcome missing = tooltest::Run({"--timeout", "200", "find", "02-5C-00-00-09-09"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tolvex find: -1008 ERR_NODEVICEWITHMAC: no device with the specified MAC address\n");
    EXPECT_EQ(tun.UdpPacketsTo(30718), 0) << "the point-to-point link was queried";
}

// find --attempts: a module whose first two queries go unanswered (lost
// queries or answers) is not found by one attempt, and found by the second
// of two more; every attempt is one query.
TEST_F(ScanTest, FindAsksAgainAfterNoAnswer) {
    if (tooltest::UnderRunner()) GTEST_SKIP() << "find runs natively only";
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    SimulatedModule module = Module(ModuleAddress(1, 0), ModuleMacText(1, 0).c_str());
    module.unansweredQueries = 2;
    DiscoveryResponder &responder = Responder(1, {module});

    const tooltest::Outcome once = tooltest::Run({"--timeout", "200", "find", ModuleMacText(1, 0)});
    EXPECT_EQ(once.status, 1);
    EXPECT_EQ(once.err, "tolvex find: -1008 ERR_NODEVICEWITHMAC: no device with the specified MAC address\n");
    const tooltest::Outcome again =
        tooltest::Run({"--timeout", "200", "find", ModuleMacText(1, 0), "--attempts", "3"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, module.address + "\n");
    EXPECT_EQ(responder.QueryCount(), 3);
}

// Memory of the scan for 20 and for 200 modules (maximum resident set of the
// program). A measurement, not part of the test command: run it with
// scripts/scan-memory.sh.
TEST_F(ScanTest, DISABLED_MemoryFor20And200Modules) {
    long rss[2] = {0, 0};
    const int perNetwork[2] = {5, 50};
    for (int run = 0; run < 2; ++run) {
        responders_.clear();
        ASSERT_NO_FATAL_FAILURE(BuildLab(kNetworks));
        for (int k = 1; k <= kNetworks; ++k) ASSERT_NO_FATAL_FAILURE(StartModules(k, perNetwork[run]));
        const tooltest::Outcome outcome = tooltest::Run({"scan", "--wait", "1000"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), kNetworks * perNetwork[run]);
        rss[run] = outcome.maxRssKb;
        std::printf("scan of %d modules: maximum resident set %ld KiB, %ld ms for a 1000 ms window\n",
                    kNetworks * perNetwork[run], rss[run], static_cast<long>(outcome.elapsedMs));
        lab_->Leave();
    }
    RecordProperty("rss_20_kib", std::to_string(rss[0]));
    RecordProperty("rss_200_kib", std::to_string(rss[1]));
    EXPECT_LE(rss[1] - rss[0], 256) << "memory grows with the number of modules";
}

// assign: the module of network 1 gets 10.201.1.50 through its setup service;
// the neighbour entry for it is made on the PC.
TEST_F(ScanTest, AssignGivesTheModuleItsAddress) {
    if (tooltest::UnderRunner()) GTEST_SKIP() << "assign runs natively only";
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    std::string error;
    ASSERT_TRUE(lab_->AddNetworkAddress(1, "10.201.1.50", &error)) << error;
    tolvexsim::SetupService::Options options;
    options.endpoint = {"10.201.1.50", 9999};
    tolvexsim::SetupService setup(options);
    tolvexsim::TcpServer::Options probeOptions;
    probeOptions.endpoint = {"10.201.1.50", 1};
    tolvexsim::TcpServer probe(probeOptions, [](tolvexsim::Connection &) {});
    InNetwork(1, [&] {
        std::string why;
        EXPECT_TRUE(setup.Start(&why)) << why;
        EXPECT_TRUE(probe.Start(&why)) << why;
    });
    const std::string mac = tolvex_netns::ModuleMac(1, '-');
    const tooltest::Outcome outcome = tooltest::Run({"--timeout", "300", "assign", mac, "10.201.1.50", "--bits", "8"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    ASSERT_TRUE(setup.WaitForReports(1, std::chrono::seconds(5)));
    const tolvexsim::SetupReport report = setup.Reports().at(0);
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(report.address, "10.201.1.50");
    EXPECT_EQ(report.bitCount, 8);
    EXPECT_NE(lab_->AwaitPermanentPcNeighbour("10.201.1.50").find("PERMANENT"), std::string::npos);
    setup.Stop();
    probe.Stop();
}

}  // namespace
