// A tolvex-sim program run by a test: started with its arguments, ready once
// it has printed the lines that name its services, stopped by the destructor.
// Needs TOLVEX_SIM_PROGRAM (the program's path) defined by the test target.
#ifndef TOLVEX_TEST_SIM_PROCESS_H
#define TOLVEX_TEST_SIM_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace tolvex_test {

// One tolvex-sim process; its first output lines name its ports.
class SimProcess {
public:
    bool Start(std::vector<std::string> args, int lines, const char *program = TOLVEX_SIM_PROGRAM) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        args.insert(args.begin(), program);
        args.push_back("--quiet");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        while (lines > 0) {
            pollfd pfd{out_, POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) return false;
            char c;
            if (read(out_, &c, 1) != 1) return false;
            output_ += c;
            if (c == '\n') --lines;
        }
        return true;
    }
    // The port on the output line that starts with `service`.
    int Port(const std::string &service) const {
        std::istringstream in(output_);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string name, address;
            int port = 0;
            if (words >> name >> address >> port && name == service) return port;
        }
        return -1;
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (out_ >= 0) close(out_);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace tolvex_test

#endif
