// The lock of call_lock.h: an SRW lock on Windows, a mutex elsewhere, both
// initialised statically (no code at load, no allocation, nothing to destroy
// at unload).
#include "call_lock.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tolvex {
namespace {
SRWLOCK callLock = SRWLOCK_INIT;
}
void LockCalls() { AcquireSRWLockExclusive(&callLock); }
void UnlockCalls() { ReleaseSRWLockExclusive(&callLock); }
}  // namespace tolvex

#else
#include <pthread.h>

namespace tolvex {
namespace {
pthread_mutex_t callLock = PTHREAD_MUTEX_INITIALIZER;
}
void LockCalls() { pthread_mutex_lock(&callLock); }
void UnlockCalls() { pthread_mutex_unlock(&callLock); }
}  // namespace tolvex

#endif
