// The neighbour entry tool of address assignment, started in the lab's PC
// namespace: the interface comes from the routes, the entry appears, and
// the host's children and SIGCHLD handling are left alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "netns_fixture.h"
#include "platform/platform.h"

namespace {

std::atomic<int> sigchldCount{0};
void CountSigchld(int) { ++sigchldCount; }

class NeighbourToolTest : public NetnsTest {
protected:
    std::string AwaitEntry(const std::string &address) { return lab_->AwaitPermanentPcNeighbour(address); }
};

TEST_F(NeighbourToolTest, EntryOnTheInterfaceTheRoutesChoose) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    // A default route through network 1 must not win over network 2's own route.
    std::string output;
    ASSERT_TRUE(lab_->Ip({"-n", lab_->pcName(), "route", "add", "default", "via", "10.201.1.254"}, &output))
        << output;
    ASSERT_TRUE(tolvex::platform::StartNeighbourEntryTool("10.201.2.77", "0A-1B-2C-3D-4E-5F"));
    std::string entry = AwaitEntry("10.201.2.77");
    EXPECT_NE(entry.find("dev pc2 lladdr 0a:1b:2c:3d:4e:5f PERMANENT"), std::string::npos) << entry;
    // Octal and short forms reach the tool as the plain address.
    ASSERT_TRUE(tolvex::platform::StartNeighbourEntryTool("10.201.1.0101", "0A:1B:2C:3D:4E:60"));
    entry = AwaitEntry("10.201.1.65");
    EXPECT_NE(entry.find("dev pc1 lladdr 0a:1b:2c:3d:4e:60 PERMANENT"), std::string::npos) << entry;
}

TEST_F(NeighbourToolTest, RefusesWhatItCannotPlace) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    EXPECT_FALSE(tolvex::platform::StartNeighbourEntryTool("10.201.1.77 dev lo", "0A-1B-2C-3D-4E-5F"));
    EXPECT_FALSE(tolvex::platform::StartNeighbourEntryTool("10.201.1.77", "0A-1B-2C-3D-4E-5F extra"));
    EXPECT_FALSE(tolvex::platform::StartNeighbourEntryTool("10.201.1.77", "0A-1B"));
    EXPECT_FALSE(tolvex::platform::StartNeighbourEntryTool(nullptr, "0A-1B-2C-3D-4E-5F"));
    // No route to the address: nothing to start.
    EXPECT_FALSE(tolvex::platform::StartNeighbourEntryTool("10.202.1.77", "0A-1B-2C-3D-4E-5F"));
}

TEST_F(NeighbourToolTest, LeavesNoZombieAndTheHostsChildrenAlone) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = CountSigchld;  // no SA_RESTART: waits see EINTR
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &counting, &previous), 0);

    const pid_t hostChild = fork();  // a child of the host application
    ASSERT_GE(hostChild, 0);
    if (hostChild == 0) {
        pause();
        _exit(0);
    }
    EXPECT_TRUE(tolvex::platform::StartNeighbourEntryTool("10.201.1.78", "0A-1B-2C-3D-4E-5F"));
    EXPECT_NE(AwaitEntry("10.201.1.78").find("PERMANENT"), std::string::npos);
    // The only child left is the host's own, still running and still its to reap.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), 0);
    kill(hostChild, SIGTERM);
    EXPECT_EQ(waitpid(hostChild, &status, 0), hostChild);
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // ECHILD: no zombie of the tool's
    EXPECT_GE(sigchldCount.load(), 1);

    // With SIGCHLD ignored the intermediate child reaps itself.
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignoring, nullptr), 0);
    EXPECT_TRUE(tolvex::platform::StartNeighbourEntryTool("10.201.1.79", "0A-1B-2C-3D-4E-5F"));
    const std::string entry = AwaitEntry("10.201.1.79");
    EXPECT_NE(entry.find("PERMANENT"), std::string::npos) << entry;
    sigaction(SIGCHLD, &previous, nullptr);
}

}  // namespace
