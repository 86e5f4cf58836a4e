// Discovery on one network with an answering module, against the fixed
// pauses it must make: 100 ms before the query, 10 ms after it and 10 ms
// after each reply compared. The counters give the mean time of one call and
// the overhead above the pauses. Runs in namespaces of its own (root only);
// elsewhere it reports why it skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "link.h"
#include "module_discovery.h"
#include "netns_lab.h"
#include "tolvex.h"

namespace {

constexpr const char *kTarget = "0A-1B-2C-3D-4E-5F";

// Arg: modules that answer before the matching one (each reply compared adds 10 ms).
void BM_DiscoveryOneNetwork(benchmark::State &state) {
    const int others = static_cast<int>(state.range(0));
    const std::string why = tolvex_netns::Unavailable();
    if (!why.empty()) {
        state.SkipWithError(("skipped: " + why).c_str());
        return;
    }
    tolvex_netns::Lab lab(1);
    std::string error;
    if (!lab.Create(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    tolvexsim::DiscoveryResponder responder({});
    for (int i = 0; i < others; ++i) {
        tolvexsim::SimulatedModule other;
        other.address = "10.201.1." + std::to_string(10 + i);
        tolvexsim::ParseMac("02-00-00-00-00-0" + std::to_string(i), &other.mac);
        lab.AddNetworkAddress(1, other.address);
        responder.AddModule(other);
    }
    tolvexsim::SimulatedModule module;
    module.address = "10.201.1.2";
    tolvexsim::ParseMac(kTarget, &module.mac);
    responder.AddModule(module);
    if (!lab.EnterNetwork(1) || !responder.Start(&error) || !lab.EnterPc() || En_Open() != 0) {
        lab.Leave();
        state.SkipWithError(("lab: " + error).c_str());
        return;
    }

    double totalMs = 0;
    for (auto _ : state) {
        char text[16];
        int size = sizeof text;
        const auto start = std::chrono::steady_clock::now();
        const int result = En_Get_IPAddress(kTarget, text, &size);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result != 0) {
            state.SkipWithError(("discovery failed: " + std::to_string(result)).c_str());
            break;
        }
    }
    En_Close();
    responder.Stop();
    lab.Leave();

    const double pausesMs = 100 + 10 + 10 * (others + 1);
    const double meanMs = state.iterations() > 0 ? totalMs / static_cast<double>(state.iterations()) : 0;
    state.counters["call_ms"] = meanMs;
    state.counters["pauses_ms"] = pausesMs;
    state.counters["overhead_ms"] = meanMs - pausesMs;
}
BENCHMARK(BM_DiscoveryOneNetwork)->Arg(0)->Arg(3)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
