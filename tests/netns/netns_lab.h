// A throw-away network laboratory of Linux network namespaces: one "PC"
// namespace with one adapter per network, and one namespace per network that
// plays the far side (the modules). Network k (1-based) is 10.201.k.0/24: the
// PC's adapter pc<k> is 10.201.k.1, the network's adapter eth0 is 10.201.k.2
// with the MAC ModuleMac(k). These addresses exist only inside the lab.
//
// Names carry the process id and a counter, so parallel runs never clash.
// Everything is removed by the destructor, and by an exit or fatal-signal
// hook if the process dies first. Needs root (CAP_SYS_ADMIN, CAP_NET_ADMIN).
//
// A thread enters a namespace with EnterPc()/EnterNetwork(); sockets created
// there stay in that namespace wherever they are used later, so a simulator
// started inside EnterNetwork() serves that network from any thread.
#ifndef TOLVEX_TESTS_NETNS_LAB_H
#define TOLVEX_TESTS_NETNS_LAB_H

#include <string>
#include <vector>

namespace tolvex_netns {

// Runs a program from argv (no shell) and waits for it. Returns its exit
// status (-1 when it could not run); standard output and error go to *output.
int Run(const std::vector<std::string> &argv, std::string *output = nullptr);

// Why a lab cannot be built on this machine, or an empty text when it can.
std::string Unavailable();

// "02:10:20:30:40:0k" for network k: the MAC of its eth0.
std::string ModuleMac(int network, char separator = ':');

class Lab {
public:
    explicit Lab(int networks);
    ~Lab();
    Lab(const Lab &) = delete;
    Lab &operator=(const Lab &) = delete;

    // Builds the namespaces, veth pairs and addresses. False with a reason.
    bool Create(std::string *error);
    // One more address on network k's eth0, e.g. "10.201.1.50".
    bool AddNetworkAddress(int network, const std::string &address, std::string *error = nullptr);
    // Many more, with one run of the ip tool.
    bool AddNetworkAddresses(int network, const std::vector<std::string> &addresses, std::string *error = nullptr);

    // Moves the calling thread into a namespace of the lab / back where it was.
    bool EnterPc();
    bool EnterNetwork(int network);
    void Leave();

    // Runs the ip tool with these arguments; false with its output in *error.
    bool Ip(const std::vector<std::string> &arguments, std::string *error);
    // `ip neigh show ADDRESS` in the PC namespace.
    std::string PcNeighbour(const std::string &address);
    // The entry once it is PERMANENT (a tool that is not awaited makes it),
    // or what is there after about two seconds.
    std::string AwaitPermanentPcNeighbour(const std::string &address);

    const std::string &pcName() const { return names_[0]; }
    const std::string &networkName(int network) const { return names_[network]; }
    int networks() const { return networks_; }

private:
    bool Enter(const std::string &name);
    void Remove();

    int networks_;
    std::vector<std::string> names_;  // [0] PC, [k] network k
    int originalNamespace_ = -1;
    bool created_ = false;
};

}  // namespace tolvex_netns

#endif
