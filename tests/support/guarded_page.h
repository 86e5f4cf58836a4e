// A page of memory followed by one that cannot be touched (PROT_NONE): a
// buffer placed at its end faults at the first byte read or written past it.
#ifndef TOLVEX_TESTS_GUARDED_PAGE_H
#define TOLVEX_TESTS_GUARDED_PAGE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace tolvex_test {

class GuardedPage {
public:
    static constexpr unsigned char kFill = 0xA5;

    GuardedPage() {
        size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *map = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        page_ = static_cast<unsigned char *>(map);
        if (mprotect(page_ + size_, size_, PROT_NONE) != 0) return;
        ready_ = true;
        Refill();
    }
    ~GuardedPage() {
        if (page_ != nullptr) munmap(page_, 2 * size_);
    }
    GuardedPage(const GuardedPage &) = delete;
    GuardedPage &operator=(const GuardedPage &) = delete;
    bool ready() const { return ready_; }
    void Refill() { std::memset(page_, kFill, size_); }

    // `count` objects of T that end where the guard begins.
    template <class T = char>
    T *End(size_t count) {
        return reinterpret_cast<T *>(page_ + size_ - count * sizeof(T));
    }
    // Text and its NUL, ending at the guard.
    const char *Text(const std::string &text) {
        char *at = End(text.size() + 1);
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }
    // Every byte of the page outside [from, from + count) still holds the fill.
    bool UntouchedBut(const void *from, size_t count) const {
        const auto *start = static_cast<const unsigned char *>(from);
        for (size_t i = 0; i < size_; ++i) {
            const unsigned char *at = page_ + i;
            if (at >= start && at < start + count) continue;
            if (*at != kFill) return false;
        }
        return true;
    }
    bool Untouched() const { return UntouchedBut(nullptr, 0); }

private:
    unsigned char *page_ = nullptr;
    size_t size_ = 0;
    bool ready_ = false;
};

}  // namespace tolvex_test

#endif
