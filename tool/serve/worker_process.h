// A worker process: this program started again as `tolvex serve --worker`,
// its standard input and output joined to the server by pipes, its standard
// error the server's. Backends: worker_process_posix.cpp, worker_process_win32.cpp.
#ifndef TOLVEX_TOOL_SERVE_WORKER_PROCESS_H
#define TOLVEX_TOOL_SERVE_WORKER_PROCESS_H

#include <cstddef>
#include <memory>
#include <string>

namespace tolvexserve {

class WorkerProcess {
public:
    // Starts the worker; nullptr with *error when it cannot.
    static std::unique_ptr<WorkerProcess> Start(std::string *error);
    virtual ~WorkerProcess() = default;

    // One line to the worker's standard input (the line end is added).
    // False once the worker has gone.
    virtual bool WriteLine(const std::string &line) = 0;
    // The next line of its standard output, without the line end; false at
    // the end of its output. Blocks; lines longer than 1 MiB are cut.
    bool ReadLine(std::string *line);
    // Ends its standard input: a worker then ends by itself.
    virtual void CloseInput() = 0;
    // Ends the worker at once (it may be inside a long library call).
    virtual void Kill() = 0;
    // Waits for the worker to end; its exit status (-1 when killed).
    virtual int Wait() = 0;
    virtual long long Id() const = 0;  // the process id, for messages

protected:
    // Some bytes of its standard output (blocks); 0 at its end.
    virtual long ReadSome(char *buffer, std::size_t size) = 0;

private:
    std::string buffer_;
};

// Prepares the server's process for pipes to workers (SIGPIPE ignored).
void PrepareWorkerPipes();

}  // namespace tolvexserve

#endif
