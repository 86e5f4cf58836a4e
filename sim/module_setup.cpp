#include "module_setup.h"

#include <cstdio>

#include "log.h"

namespace tolvexsim {
namespace {

constexpr int kBlockSize = 120;

int UpperHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The records address assignment sends, in order: count, offset, type.
struct ExpectedRecord {
    unsigned count, offset, type;
};
constexpr ExpectedRecord kExpected[5] = {
    {0x20, 0x00, 0x10}, {0x20, 0x20, 0x10}, {0x20, 0x40, 0x10}, {0x18, 0x60, 0x10}, {0x00, 0x00, 0x01}};

// Data bytes of record 1 other than the address (0-3) and bit count (6).
bool FixedValueOk(int index, unsigned char value) {
    switch (index) {
        case 16: return value == 0x4C;
        case 17: return value == 0x01;
        case 20: return value == 0xB1;
        case 21: return value == 0x36;
        case 28: return value == 0xC0;
        default: return value == 0x00;
    }
}

void CheckRecord(size_t position, const std::vector<unsigned char> &bytes, SetupReport *report) {
    const std::string where = "record " + std::to_string(position + 1) + ": ";
    if (position >= 5) {
        report->errors.push_back(where + "more than five records");
        return;
    }
    const ExpectedRecord &expected = kExpected[position];
    const unsigned count = bytes[0];
    const unsigned offset = (static_cast<unsigned>(bytes[1]) << 8) | bytes[2];
    const unsigned type = bytes[3];
    if (count != expected.count || offset != expected.offset || type != expected.type) {
        report->errors.push_back(where + "count/offset/type " + Hex(count, 2) + "/" + Hex(offset, 4) + "/" +
                                 Hex(type, 2) + ", expected " + Hex(expected.count, 2) + "/" +
                                 Hex(expected.offset, 4) + "/" + Hex(expected.type, 2));
        return;
    }
    const unsigned char *data = bytes.data() + 4;
    if (position == 0) {
        report->address = std::to_string(data[0]) + "." + std::to_string(data[1]) + "." +
                          std::to_string(data[2]) + "." + std::to_string(data[3]);
        report->bitCount = data[6];
        for (unsigned i = 4; i < count; ++i) {
            if (i != 6 && !FixedValueOk(static_cast<int>(i), data[i])) {
                report->errors.push_back(where + "data byte " + std::to_string(i) + " is " + Hex(data[i], 2));
            }
        }
        if (data[6] > 32) report->errors.push_back(where + "bit count " + std::to_string(data[6]) + " above 32");
    } else {
        for (unsigned i = 0; i < count; ++i) {
            if (data[i] != 0) {
                report->errors.push_back(where + "data byte " + std::to_string(i) + " is " + Hex(data[i], 2));
                break;
            }
        }
    }
}

}  // namespace

bool DecodeRecordLine(const std::string &line, std::vector<unsigned char> *bytes, std::string *error) {
    bytes->clear();
    if (line.size() < 2 || line.front() != ':' || line.back() != '\\') {
        *error = "not framed by ':' and '\\'";
        return false;
    }
    const std::string hex = line.substr(1, line.size() - 2);
    if (hex.size() % 2 != 0) {
        *error = "odd number of hex digits";
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = UpperHexDigit(hex[i]);
        const int low = UpperHexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            *error = "not an upper-case hex pair at " + std::to_string(i + 1);
            return false;
        }
        bytes->push_back(static_cast<unsigned char>(high * 16 + low));
    }
    if (bytes->size() < 5) {
        *error = "shorter than 5 bytes";
        return false;
    }
    const unsigned count = (*bytes)[0];
    const unsigned offset = (static_cast<unsigned>((*bytes)[1]) << 8) | (*bytes)[2];
    if (bytes->size() != count + 5) {
        *error = "count " + std::to_string(count) + " does not match " + std::to_string(bytes->size()) + " bytes";
        return false;
    }
    if (bytes->back() != 0xFF) {
        *error = "final byte " + Hex(bytes->back(), 2) + " is not FF";
        return false;
    }
    if (offset + count > kBlockSize) {
        *error = "data past the 120-byte block";
        return false;
    }
    return true;
}

SetupService::SetupService(Options options) : options_(std::move(options)) {
    TcpServer::Options serverOptions;
    serverOptions.endpoint = options_.endpoint;
    serverOptions.name = "setup";
    serverOptions.record = options_.record;
    serverOptions.log = options_.log;
    server_ = std::make_unique<TcpServer>(serverOptions, [this](Connection &c) { Handle(c); });
}

SetupService::~SetupService() { Stop(); }

bool SetupService::Start(std::string *error) { return server_->Start(error); }
void SetupService::Stop() { server_->Stop(); }

void SetupService::LogLine(const std::string &line) {
    if (options_.log) options_.log->Write("setup: " + line);
}

std::vector<SetupReport> SetupService::Reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

bool SetupService::WaitForReports(int count, std::chrono::milliseconds limit) const {
    return server_->WaitForClosedConnections(count, limit) && static_cast<int>(Reports().size()) >= count;
}

void SetupService::Handle(Connection &connection) {
    SetupReport report;
    auto finish = [&] {
        if (!report.address.empty()) {
            LogLine("record 1 carries address " + report.address + ", bit count " + std::to_string(report.bitCount));
        }
        for (const std::string &e : report.errors) LogLine("error: " + e);
        LogLine(report.complete() ? "setup complete" : "setup incomplete");
        std::lock_guard<std::mutex> lock(mutex_);
        if (options_.record) reports_.push_back(std::move(report));
    };

    std::string pending;
    if (options_.silent) {
        while (connection.Read(&pending) == Connection::ReadResult::Data) pending.clear();
        finish();
        return;
    }
    connection.Write(options_.greeting);
    for (;;) {
        if (connection.Read(&pending) != Connection::ReadResult::Data) break;
        bool closeNow = false;
        while (!pending.empty() && !closeNow) {
            if (!report.gotM) {
                if (pending[0] != 'M') report.errors.push_back("expected M, got " + EscapeBytes(pending.substr(0, 1)));
                report.gotM = pending[0] == 'M';
                pending.erase(0, 1);
                if (report.gotM) connection.Write(options_.answerToM);
                continue;
            }
            if (pending[0] == ':') {
                const size_t end = pending.find('\\');
                if (end == std::string::npos) break;  // rest of the line still to come
                const std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                if (!report.gotS0) report.errors.push_back("record before S0");
                if (report.gotRS) report.errors.push_back("record after RS");
                std::vector<unsigned char> bytes;
                std::string error;
                if (DecodeRecordLine(line, &bytes, &error)) {
                    CheckRecord(report.recordLines.size(), bytes, &report);
                } else {
                    report.errors.push_back("record " + std::to_string(report.recordLines.size() + 1) + ": " + error);
                }
                report.recordLines.push_back(line);
                LogLine("record line " + line);
                if (static_cast<int>(report.recordLines.size()) == options_.closeAfterRecords) {
                    LogLine("closing after " + std::to_string(options_.closeAfterRecords) + " record(s)");
                    closeNow = true;
                }
                continue;
            }
            if (pending.size() < 3) break;
            const std::string command = pending.substr(0, 3);
            if (command == "S0\r") {
                if (report.gotS0 || !report.recordLines.empty()) report.errors.push_back("S0 out of order");
                report.gotS0 = true;
                pending.erase(0, 3);
            } else if (command == "RS\r") {
                if (report.recordLines.size() != 5) report.errors.push_back("RS before all five records");
                report.gotRS = true;
                pending.erase(0, 3);
            } else {
                report.errors.push_back("unexpected byte " + EscapeBytes(pending.substr(0, 1)));
                pending.erase(0, 1);
            }
        }
        if (closeNow) break;
    }
    if (!pending.empty()) report.errors.push_back("incomplete data at the end: " + EscapeBytes(pending));
    finish();
}

}  // namespace tolvexsim
