// Open, connect and scan steps whose platform failures cannot be provoked for real.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link.h"
#include "scripted_platform.h"
#include "tolvex_ext.h"

namespace {

using tolvex::platform::InterfaceEntry;
using tolvex::platform::kInterfaceLoopback;
using tolvex::platform::kInterfacePointToPoint;
using tolvex::platform::kInterfaceUp;
using tolvex::platform::WaitOutcome;

InterfaceEntry Adapter(const char *address, const char *mask, std::uint32_t flags = kInterfaceUp) {
    return InterfaceEntry{flags, inet_addr(address), inet_addr(mask)};
}

class ScriptedPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::Reset();
        tolvex::LinkState = tolvex::kClosed;
        std::memset(tolvex::BroadcastTable, 'x', sizeof tolvex::BroadcastTable);
    }
    static std::string Entry(int i) { return tolvex::BroadcastTable[i]; }
    static void ExpectNoHandles() {
        EXPECT_EQ(scripted::Seen().socketsOpen, 0);
        EXPECT_EQ(scripted::Seen().eventsOpen, 0);
    }
};

TEST_F(ScriptedPlatform, BroadcastTableSkipsLoopbackAndPointToPoint) {
    scripted::Current().interfaces = {
        Adapter("127.0.0.1", "255.0.0.0", kInterfaceUp | kInterfaceLoopback),
        Adapter("192.168.16.10", "255.255.255.0"),
        Adapter("10.0.0.1", "255.255.255.255", kInterfaceUp | kInterfacePointToPoint),
        Adapter("10.1.2.3", "255.0.0.0", 0 /* not up: kept all the same */),
    };
    EXPECT_EQ(En_Open(), 0);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    EXPECT_EQ(Entry(0), "192.168.16.255");
    EXPECT_EQ(Entry(1), "10.255.255.255");
    for (int i = 2; i < tolvex::kBroadcastEntries; ++i) EXPECT_EQ(tolvex::BroadcastTable[i][0], '\0');
    ExpectNoHandles();
}

TEST_F(ScriptedPlatform, BroadcastOfExtremeMasks) {
    scripted::Current().interfaces = {Adapter("192.168.5.7", "255.255.255.255"),
                                      Adapter("172.16.1.2", "0.0.0.0")};
    EXPECT_EQ(En_Open(), 0);
    EXPECT_EQ(Entry(0), "192.168.5.7");
    EXPECT_EQ(Entry(1), "255.255.255.255");
}

TEST_F(ScriptedPlatform, TwentyAdaptersFillTheTable) {
    for (int i = 0; i < 20; ++i) {
        std::string address = "10.0." + std::to_string(i) + ".1";
        scripted::Current().interfaces.push_back(Adapter(address.c_str(), "255.255.255.0"));
    }
    EXPECT_EQ(En_Open(), 0);
    EXPECT_EQ(Entry(0), "10.0.0.255");
    EXPECT_EQ(Entry(19), "10.0.19.255");
}

TEST_F(ScriptedPlatform, OpenFailures) {
    struct Case {
        const char *name;
        void (*arrange)(scripted::Script &);
        int code;
        int linkState;
    };
    const Case cases[] = {
        {"start fails", [](scripted::Script &s) { s.startSucceeds = false; }, ERR_WSASTARTUPFAIL,
         tolvex::kReady},
        {"version 1.1", [](scripted::Script &s) { s.grantedVersion = 0x0101; }, ERR_WINSOCKVERSIONFAIL,
         tolvex::kReady},
        {"no query socket", [](scripted::Script &s) { s.datagramSocketOpens = false; },
         ERR_SOCKETONINFO, tolvex::kClosed},
        {"query fails", [](scripted::Script &s) { s.listSucceeds = false; }, ERR_WSAIOCTLONINFO,
         tolvex::kClosed},
        {"21 interfaces",
         [](scripted::Script &s) { s.interfaces.assign(21, Adapter("10.0.0.1", "255.0.0.0")); },
         ERR_WSAIOCTLONINFO, tolvex::kClosed},
        {"only loopback and point-to-point",
         [](scripted::Script &s) {
             s.interfaces = {Adapter("127.0.0.1", "255.0.0.0", kInterfaceLoopback),
                             Adapter("10.9.9.9", "255.255.255.255", kInterfacePointToPoint)};
         },
         ERR_NONETWORKINTERFACEONINFO, tolvex::kClosed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tolvex::LinkState = tolvex::kReady;  // a failed start leaves it unchanged
        c.arrange(scripted::Current());
        EXPECT_EQ(En_Open(), c.code);
        EXPECT_EQ(tolvex::LinkState, c.linkState);
        for (int i = 0; i < tolvex::kBroadcastEntries; ++i) EXPECT_EQ(tolvex::BroadcastTable[i][0], '\0');
        ExpectNoHandles();
    }
}

TEST_F(ScriptedPlatform, FailedStartStopsTheLayerAgain) {
    scripted::Current().startSucceeds = false;
    EXPECT_EQ(En_Open(), ERR_WSASTARTUPFAIL);
    EXPECT_EQ(scripted::Seen().startCalls, 1);
    EXPECT_EQ(scripted::Seen().stopCalls, 1);
}

TEST_F(ScriptedPlatform, ConnectStepFailuresReleaseEverything) {
    struct Case {
        const char *name;
        void (*arrange)(scripted::Script &);
        int code;
    };
    const Case cases[] = {
        {"socket", [](scripted::Script &s) { s.streamSocketOpens = false; }, ERR_SOCKET},
        {"event", [](scripted::Script &s) { s.eventCreates = false; }, ERR_WSACREATEEVENT},
        {"bind", [](scripted::Script &s) { s.eventsBind = false; }, ERR_EVENTSELECT},
        {"connect", [](scripted::Script &s) { s.connect = tolvex::platform::ConnectOutcome::Failed; },
         ERR_CONNECT},
        {"timeout", [](scripted::Script &s) { s.waits = {WaitOutcome::TimedOut}; },
         ERR_TIMEOUT_ONCONNECTION},
        {"fetch", [](scripted::Script &s) { s.fetchSucceeds = {false}; }, ERR_NETWORKEVENT_ONCONNECTION},
        {"no connect event",
         [](scripted::Script &s) { s.events = {tolvex::platform::kEventClose}; },
         ERR_UNEXPECTEDEVENT_ONCONNECTION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        c.arrange(scripted::Current());
        tolvex::LinkState = tolvex::kReady;
        EXPECT_EQ(tolvex::TcpConnect("192.168.16.100", 10001), c.code);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        ExpectNoHandles();
        // Every export passes the code on unchanged.
        scripted::Reset();
        c.arrange(scripted::Current());
        EXPECT_EQ(En_SendStr("192.168.16.100", "x", 1), c.code);
        ExpectNoHandles();
    }
}

TEST_F(ScriptedPlatform, ReadStepFailuresReleaseTheConnection) {
    struct Case {
        const char *name;
        void (*arrange)(scripted::Script &);
        int code;
    };
    using tolvex::platform::kEventConnect;
    using tolvex::platform::kEventRead;
    const Case cases[] = {
        {"fetch fails", [](scripted::Script &s) { s.fetchSucceeds = {true, false}; },
         ERR_NETWORKEVENT_ONREAD},
        {"recv fails",
         [](scripted::Script &s) {
             s.events = {kEventConnect, kEventRead};
             s.receiveResult = -1;
         },
         ERR_RECVFAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        c.arrange(scripted::Current());
        tolvex::LinkState = tolvex::kReady;
        char reply[8] = {};
        int size = sizeof reply;
        EXPECT_EQ(En_SendRecvStr("192.168.16.100", "q", 1, reply, &size, '\n'), c.code);
        EXPECT_EQ(size, 8);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::TcpRelease(), ERR_ILLEGALSTATE_ONRELSEASE);
        ExpectNoHandles();
    }
}

TEST_F(ScriptedPlatform, SendFailure) {
    scripted::Current().sendResult = -1;
    tolvex::LinkState = tolvex::kReady;
    EXPECT_EQ(En_SendStr("192.168.16.100", "abc", 3), ERR_SENDERR);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    ExpectNoHandles();
}

// Tvx_Scan passes the code of the step that failed on and leaves nothing open.
TEST_F(ScriptedPlatform, ScanStepFailuresReleaseEverything) {
    struct Case {
        const char *name;
        void (*arrange)(scripted::Script &);
        int code;
    };
    const Case cases[] = {
        {"socket", [](scripted::Script &s) { s.datagramSocketOpens = false; }, ERR_UDP_SOCKET},
        {"event", [](scripted::Script &s) { s.eventCreates = false; }, ERR_WSACREATEEVENT},
        {"bind", [](scripted::Script &s) { s.eventsBind = false; }, ERR_EVENTSELECT},
        {"fetch", [](scripted::Script &s) { s.fetchSucceeds = {false}; }, ERR_NETWORKEVENT_ONREAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        scripted::Current().interfaces = {Adapter("192.168.16.10", "255.255.255.0")};
        ASSERT_EQ(En_Open(), 0);
        c.arrange(scripted::Current());
        TvxModule modules[2];
        int overflow = -7;
        EXPECT_EQ(Tvx_Scan(100, modules, 2, &overflow), c.code);
        EXPECT_EQ(overflow, -7);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        ExpectNoHandles();
    }
}

}  // namespace
