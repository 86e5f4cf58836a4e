// The network module's setup service on TCP 9999, as address assignment uses
// it: the module greets, answers "M", then takes "S0" CR, five record lines
// (":" + upper-case hex + "\") and "RS" CR. Every record line is checked
// (framing, count, offset, type, final 0xFF, the fixed values of record 1, the
// order); the report gives the address and bit count that record 1 carries.
#ifndef TOLVEX_SIM_MODULE_SETUP_H
#define TOLVEX_SIM_MODULE_SETUP_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tcp_server.h"

namespace tolvexsim {

class Log;

// What one connection to the setup service carried.
struct SetupReport {
    bool gotM = false;
    bool gotS0 = false;
    bool gotRS = false;
    std::vector<std::string> recordLines;  // as received, ":" and "\" included
    std::string address;                   // from record 1, dotted; empty without record 1
    int bitCount = -1;                     // data byte 6 of record 1
    std::vector<std::string> errors;       // every check that failed
    bool complete() const { return gotM && gotS0 && gotRS && recordLines.size() == 5 && errors.empty(); }
};

// One record line checked on its own: bytes decoded into *bytes, or an error text.
bool DecodeRecordLine(const std::string &line, std::vector<unsigned char> *bytes, std::string *error);

class SetupService {
public:
    struct Options {
        Endpoint endpoint{"127.0.0.1", 9999};
        std::string greeting = "*\r\n";   // sent on connect (the library takes up to 4 bytes)
        std::string answerToM = "0\r\n";  // sent after "M"
        bool silent = false;              // misbehaviour: accept, never send anything
        int closeAfterRecords = -1;       // misbehaviour: close after that many record lines
        Log *log = nullptr;
        bool record = true;  // keep every report for Reports() and the bytes for server()
    };

    explicit SetupService(Options options);
    ~SetupService();

    bool Start(std::string *error = nullptr);  // in the calling thread's network namespace
    void Stop();
    TcpServer &server() { return *server_; }

    std::vector<SetupReport> Reports() const;  // one per ended connection
    bool WaitForReports(int count, std::chrono::milliseconds limit) const;

private:
    void Handle(Connection &connection);
    void LogLine(const std::string &line);

    Options options_;
    std::unique_ptr<TcpServer> server_;
    mutable std::mutex mutex_;
    std::vector<SetupReport> reports_;
};

}  // namespace tolvexsim

#endif
