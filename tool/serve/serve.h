// tolvex serve: a bench of boards live in the browser and in Prometheus.
#ifndef TOLVEX_TOOL_SERVE_SERVE_H
#define TOLVEX_TOOL_SERVE_SERVE_H

#include <string>
#include <vector>

namespace tolvexserve {

inline constexpr const char *kDefaultListen = "127.0.0.1:8400";

// The worker process of one board (tolvex serve --worker); see worker_main.cpp.
int RunWorker();

// A fresh control token: 32 hexadecimal digits from the system's random source.
std::string NewToken();

}  // namespace tolvexserve

#endif
