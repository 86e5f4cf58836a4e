// The device address check and address conversions.
#include "link.h"

namespace tolvex {

namespace {
constexpr int kMaxDeviceAddressLength = 16;
}

int CheckHexDigit(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) return 0;
    return 99;
}

bool ResolveAddress(const char *address, std::uint32_t *resolved) {
    std::uint32_t dotted = platform::ParseDottedAddress(address);
    if (dotted != platform::kAddressNone) {
        *resolved = dotted;
        return true;
    }
    return platform::LookupHost(address, resolved);
}

int CheckDeviceAddress(const char *address) {
    if (address == nullptr || address[0] == '\0') return -1;
    for (int i = 0; address[i] != '\0'; ++i) {
        if (i == kMaxDeviceAddressLength) return -1;
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (CheckHexDigit(c) != 0 && c != '.') return -1;
    }
    std::uint32_t unused;
    return ResolveAddress(address, &unused) ? 0 : -1;
}

void FormatDottedAddress(std::uint32_t address, char text[16]) {
    const auto *octets = reinterpret_cast<const unsigned char *>(&address);
    int pos = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned value = octets[i];
        if (value >= 100) text[pos++] = static_cast<char>('0' + value / 100);
        if (value >= 10) text[pos++] = static_cast<char>('0' + value / 10 % 10);
        text[pos++] = static_cast<char>('0' + value % 10);
        if (i < 3) text[pos++] = '.';
    }
    text[pos] = '\0';
}

}  // namespace tolvex
