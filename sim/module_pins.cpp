#include "module_pins.h"

#include "log.h"

namespace tolvexsim {
namespace {

constexpr size_t kEntrySize = 9;
constexpr int kWriteEntries = 17;
constexpr int kReadEntries = 20;

unsigned char At(const std::string &bytes, size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Packet kind from entry 1: write packets clock low (0), read packets set pin 0.
int EntriesOf(const std::string &received) {
    if (received.size() < 2 * kEntrySize) return 0;
    return At(received, kEntrySize + 5) == 1 ? kReadEntries : kWriteEntries;
}

}  // namespace

int StatusNibbleFor(int status) {
    switch (status) {
        case 0: return 15;
        case 1: return 14;
        case 7: return 12;
        case 31: return 8;
        default: return 0;
    }
}

PinService::PinService(Options options) : options_(std::move(options)) {
    TcpServer::Options serverOptions;
    serverOptions.endpoint = options_.endpoint;
    serverOptions.name = "pins";
    serverOptions.record = options_.record;
    serverOptions.log = options_.log;
    server_ = std::make_unique<TcpServer>(serverOptions, [this](Connection &c) { Handle(c); });
}

PinService::~PinService() { Stop(); }

bool PinService::Start(std::string *error) { return server_->Start(error); }
void PinService::Stop() { server_->Stop(); }

void PinService::SetDevice(int value, int statusNibble) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.deviceValue = value & 0x7F;
    options_.statusNibble = statusNibble & 0x0F;
}

std::vector<PinPacketReport> PinService::Packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

PinPacketReport PinService::Inspect(const std::string &packet) const {
    PinPacketReport report;
    report.entries = static_cast<int>(packet.size() / kEntrySize);
    report.readPacket = report.entries == kReadEntries;
    int bit = 0;
    for (int j = 0; j < report.entries; ++j) {
        const size_t at = j * kEntrySize;
        const int pins = At(packet, at + 5);
        report.pinBytes.push_back(pins);
        const std::string where = "entry " + std::to_string(j) + ": ";
        if (At(packet, at) != 0x1B) report.errors.push_back(where + "command byte is not 1B");
        if (At(packet, at + 1) != 0x03 || At(packet, at + 2) || At(packet, at + 3) || At(packet, at + 4)) {
            report.errors.push_back(where + "mask is not 03 00 00 00");
        }
        if ((pins & ~0x03) != 0 || At(packet, at + 6) || At(packet, at + 7) || At(packet, at + 8)) {
            report.errors.push_back(where + "sets pins other than 0 and 1");
        }
    }
    // The device takes the data bit with each rising clock of the value bits.
    const int first = report.readPacket ? 3 : 0;
    for (int i = 0; i < 7; ++i) {
        const int high = report.pinBytes[first + 2 * i];
        const int low = report.pinBytes[first + 2 * i + 1];
        if ((high & 0x02) == 0 || low != 0) report.errors.push_back("value bit " + std::to_string(i) + " not clocked");
        bit |= (high & 0x01) << i;
    }
    report.clockedValue = bit;
    if (report.readPacket) report.flag = report.pinBytes[17] - 2;
    return report;
}

std::string PinService::AnswerFor(const std::string &packet) const {
    int value, nibble, spare;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value = options_.deviceValue;
        nibble = options_.statusNibble;
        spare = options_.spareBit;
    }
    const int entries = static_cast<int>(packet.size() / kEntrySize);
    const bool read = entries == kReadEntries;
    std::string answer;
    for (int j = 0; j < entries; ++j) {
        int pin2 = 0;
        if (read && j >= 3 && j <= 9) pin2 = (value >> (j - 3)) & 1;
        if (read && j == 10) pin2 = spare & 1;
        if (read && j >= 11 && j <= 14) pin2 = (nibble >> (j - 11)) & 1;
        const int pins = (At(packet, j * kEntrySize + 5) & 0x03) | (pin2 << 2);
        answer += static_cast<char>(0x1B);
        answer += static_cast<char>(pins);
        answer.append(3, '\0');
    }
    return answer;
}

void PinService::Handle(Connection &connection) {
    std::string received;
    bool stalled = false;
    while (connection.Read(&received) == Connection::ReadResult::Data) {
        if (stalled) {
            received.clear();
            continue;
        }
        const int entries = EntriesOf(received);
        if (entries == 0 || received.size() < entries * kEntrySize) continue;
        const std::string packet = received.substr(0, entries * kEntrySize);
        received.erase(0, packet.size());
        PinPacketReport report = Inspect(packet);
        std::string answer = AnswerFor(packet);
        int limit, extra;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            limit = options_.answerLimit;
            extra = options_.extraBytes;
        }
        if (limit >= 0 && limit < static_cast<int>(answer.size())) {
            answer.resize(static_cast<size_t>(limit));
            stalled = true;  // the rest never comes
        }
        answer.append(static_cast<size_t>(extra > 0 ? extra : 0), static_cast<char>(0xEE));
        if (options_.log) {
            options_.log->Write("pins: " + std::string(report.readPacket ? "read" : "write") + " packet, value " +
                                std::to_string(report.clockedValue) + ", answering " +
                                std::to_string(answer.size()) + " bytes");
            for (const std::string &e : report.errors) options_.log->Write("pins: error: " + e);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (options_.record) packets_.push_back(std::move(report));
        }
        connection.Write(answer);
    }
}

}  // namespace tolvexsim
