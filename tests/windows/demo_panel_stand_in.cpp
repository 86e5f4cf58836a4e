// Stands in for Veltrix_v3.exe in the test of Veltrix_v3-demo.bat: takes the
// panel's --address and --port, asks the simulator there for input ports 2
// and 3 as the panel's buttons do, prints what it got and ends with 0 when
// both replies are those of the demo (90 and 165), else with 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "raw_client.h"

namespace {

std::string Ask(const std::string &address, uint16_t port, const std::string &command) {
    simtest::RawClient client;
    if (client.Connect(port, address.c_str()) != 0 || !client.Send(command)) return "(no connection)";
    client.ShutdownWrite();
    return client.Read(-1).bytes;
}

}  // namespace

int main(int argc, char **argv) {
    std::string address;
    long port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--address") address = argv[i + 1];
        if (option == "--port") port = std::strtol(argv[i + 1], nullptr, 10);
    }
    std::printf("stand-in: --address %s --port %ld\n", address.c_str(), port);
    const std::string port2 = Ask(address, static_cast<uint16_t>(port), ":INPUT? BYTE0\n");
    const std::string port3 = Ask(address, static_cast<uint16_t>(port), ":INPUT? BYTE1\n");
    std::printf("stand-in: port 2 %s", port2.c_str());
    std::printf("stand-in: port 3 %s", port3.c_str());
    std::fflush(stdout);
    return port2 == "90\r\n" && port3 == "165\r\n" ? 0 : 1;
}
