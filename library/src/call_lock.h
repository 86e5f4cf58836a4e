// The one lock of the library. Every export holds it for its whole call, so
// that calls from several threads run one after another over the one socket,
// event object and LinkState; a second caller waits until the first call has
// ended, a wait that the time limits of that call bound. The lock is a static
// object: nothing runs when the library is loaded and nothing is allocated.
#ifndef TOLVEX_CALL_LOCK_H
#define TOLVEX_CALL_LOCK_H

namespace tolvex {

void LockCalls();
void UnlockCalls();

// Holds the lock from its declaration at the top of an export to the return.
struct CallGuard {
    CallGuard() { LockCalls(); }
    ~CallGuard() { UnlockCalls(); }
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;
};

}  // namespace tolvex

#endif
