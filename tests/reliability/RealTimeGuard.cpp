// The interposed allocator, locks and system-call wrappers, and the kernel trap, of
// RealTimeGuard.h. Counting is per thread and only while armed.
#include "tests/reliability/RealTimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#ifndef PR_SET_SYSCALL_USER_DISPATCH
// Fallbacks for system headers that lack syscall user dispatch. They only let the file build;
// whether the running kernel has the feature is found out by the prctl call in
// kernelTrapAvailable.
#define PR_SET_SYSCALL_USER_DISPATCH 59
#define PR_SYS_DISPATCH_OFF 0
#define PR_SYS_DISPATCH_ON 1
#define SYSCALL_DISPATCH_FILTER_ALLOW 0
#define SYSCALL_DISPATCH_FILTER_BLOCK 1
#endif

namespace {

// Each thread has its own flag, counters and selector, so what other threads allocate or lock
// while this one is armed does not reach its result.
thread_local bool armed = false;
// Cleared by begin and left alone by end, so the result can still be read after watching has
// stopped.
thread_local rtguard::Counts seen;
// The kernel reads this byte on every system call of the thread while dispatch is on.
thread_local volatile char selector = SYSCALL_DISPATCH_FILTER_ALLOW;
// True only after prctl has succeeded for this thread; without it the wrappers alone do the
// counting.
thread_local bool dispatchOn = false;

inline void note(long& counter) {
  if (armed) ++counter;
}

// Forwarding targets. Looked up by a constructor before main, or on first use if a call comes
// earlier; no function-local static, whose guard could itself take a lock.
template <typename F>
F resolve(F& slot, const char* name) {
  // RTLD_NEXT skips this executable's own definition and finds the library's. An ordinary lookup
  // could return the wrapper itself, which would then call itself without end.
  if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return slot;
}
// Makes a pointer type, an empty slot and an accessor for one function: for close these are
// close_type, real_close and realOf_close(). The type is taken as variadic arguments because its
// parameter list contains commas.
#define TAV_REAL(name, ...)            \
  using name##_type = __VA_ARGS__;     \
  name##_type real_##name = nullptr;   \
  inline name##_type realOf_##name() { return resolve(real_##name, #name); }

TAV_REAL(pthread_mutex_lock, int (*)(pthread_mutex_t*))
TAV_REAL(pthread_mutex_trylock, int (*)(pthread_mutex_t*))
TAV_REAL(pthread_mutex_unlock, int (*)(pthread_mutex_t*))
TAV_REAL(pthread_cond_wait, int (*)(pthread_cond_t*, pthread_mutex_t*))
TAV_REAL(pthread_cond_signal, int (*)(pthread_cond_t*))
TAV_REAL(pthread_cond_broadcast, int (*)(pthread_cond_t*))
TAV_REAL(sem_wait, int (*)(sem_t*))
TAV_REAL(sem_post, int (*)(sem_t*))
TAV_REAL(write, ssize_t (*)(int, const void*, size_t))
TAV_REAL(read, ssize_t (*)(int, void*, size_t))
TAV_REAL(open, int (*)(const char*, int, ...))
TAV_REAL(openat, int (*)(int, const char*, int, ...))
TAV_REAL(close, int (*)(int))
TAV_REAL(syscall, long (*)(long, ...))
TAV_REAL(nanosleep, int (*)(const timespec*, timespec*))
TAV_REAL(clock_nanosleep, int (*)(clockid_t, int, const timespec*, timespec*))
TAV_REAL(usleep, int (*)(useconds_t))
TAV_REAL(sched_yield, int (*)())
TAV_REAL(mmap, void* (*)(void*, size_t, int, int, int, off_t))
TAV_REAL(munmap, int (*)(void*, size_t))
#undef TAV_REAL

__attribute__((constructor)) void resolveEarly() {
  // A function added to the table above belongs here too. Otherwise its first lookup could fall
  // into an armed stretch, and whatever dlsym does there would be counted against the code under
  // test.
  realOf_pthread_mutex_lock(), realOf_pthread_mutex_trylock(), realOf_pthread_mutex_unlock();
  realOf_pthread_cond_wait(), realOf_pthread_cond_signal(), realOf_pthread_cond_broadcast();
  realOf_sem_wait(), realOf_sem_post(), realOf_write(), realOf_read(), realOf_open(), realOf_openat();
  realOf_close(), realOf_syscall(), realOf_nanosleep(), realOf_clock_nanosleep(), realOf_usleep();
  realOf_sched_yield(), realOf_mmap(), realOf_munmap();
}

// Makes a system call without the syscall wrapper below, which would count it and would turn a
// failure into -1 and errno. The fourth argument travels in r10 because the instruction itself
// overwrites rcx, and also r11.
long rawSyscall(long n, long a, long b, long c, long d, long e, long f) {
  long result;
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  register long r9 __asm__("r9") = f;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                   : "rcx", "r11", "memory");
  // A failure is the negated error number, for example -2 for ENOENT, which is what code that
  // issues the instruction itself expects to find.
  return result;
}

// A trapped system call: count it, then make it on the thread's behalf so that it goes on.
// The selector stays at allow until the next arm, so that the handler's own return passes.
void onTrappedCall(int, siginfo_t* info, void* context) {
  // This has to come before rawSyscall, which would otherwise be trapped inside the handler.
  selector = SYSCALL_DISPATCH_FILTER_ALLOW;
  if (armed) {
    ++seen.trappedCalls;
    // Tested against below zero because 0 is a valid system call number; -1 means nothing has been
    // trapped yet.
    if (seen.firstTrapped < 0) seen.firstTrapped = info->si_syscall;
  }
  // The kernel did not carry out the trapped call, so its arguments are still in the saved
  // registers. Writing the result to the saved rax makes the interrupted code resume as if its own
  // instruction had returned it.
  greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  r[REG_RAX] = rawSyscall(info->si_syscall, r[REG_RDI], r[REG_RSI], r[REG_RDX], r[REG_R10], r[REG_R8], r[REG_R9]);
}

// The handler applies to the whole process and stays installed after end. SA_SIGINFO is needed for
// the three-argument form, which supplies the call number and the registers.
bool installTrapHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = onTrappedCall;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGSYS, &action, nullptr) == 0;
}

}  // namespace

namespace rtguard {

// Probes once by switching dispatch on and off again, then keeps the answer. begin calls this
// before arming, so the probe's own system calls are not counted.
bool kernelTrapAvailable() {
#if defined(__x86_64__)
  static const bool available = [] {
    if (!installTrapHandler()) return false;
    volatile char probe = SYSCALL_DISPATCH_FILTER_ALLOW;
    // The zero offset and length exempt no code range, so the selector byte alone decides.
    // Dispatch is switched off again at once because the kernel would otherwise go on reading
    // probe after it has gone out of scope.
    if (prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &probe) != 0) return false;
    prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
    return true;
  }();
  return available;
#else
  return false;
#endif
}

// Must run on the thread to be watched, since both the prctl setting and the selector belong to
// the calling thread. The selector is set to allow before dispatch goes on, so nothing is trapped
// until arm.
void begin() {
  seen = Counts{};
  selector = SYSCALL_DISPATCH_FILTER_ALLOW;
  if (kernelTrapAvailable())
    dispatchOn = prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &selector) == 0;
}

// May be called again without disarm to renew the trap after a hit. trappedCalls grows by at most
// one per arm: three direct kernel calls in one stretch add 1, so a nonzero figure is a lower
// bound.
void arm() {
  armed = true;
  if (dispatchOn) selector = SYSCALL_DISPATCH_FILTER_BLOCK;
}

void disarm() {
  selector = SYSCALL_DISPATCH_FILTER_ALLOW;
  armed = false;
}

// Disarming comes first, or the prctl that switches dispatch off would itself be trapped and
// counted. A thread should get here before it exits, because the kernel holds the address of its
// thread-local selector.
void end() {
  disarm();
  if (dispatchOn) prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
  dispatchOn = false;
}

// Returns a copy of the calling thread's counters, so another thread can only get them if the
// watched thread hands them over.
Counts counts() { return seen; }

}  // namespace rtguard

// The allocator.
extern "C" {
// The allocator forwards to these glibc entry points and not through dlsym, which may itself
// allocate and so come back into malloc before the lookup is done.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  note(seen.allocations);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  note(seen.allocations);
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  // Counted as one allocation whatever happens to the old block; a move adds nothing to frees.
  note(seen.allocations);
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
  note(seen.allocations);
  return __libc_memalign(a, n);
}
void* memalign(size_t a, size_t n) {
  note(seen.allocations);
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
  note(seen.allocations);
  *p = __libc_memalign(a, n);
  // Failure is reported through the return value, not through errno.
  return *p ? 0 : 12;
}
void free(void* p) {
  // Freeing null does nothing, so it is not counted; operator delete keeps the same rule.
  if (p) note(seen.frees);
  __libc_free(p);
}

// Locks, conditions, semaphores.
int pthread_mutex_lock(pthread_mutex_t* m) {
  // Counted before forwarding, so a call that has to wait is included. Unlocking counts as well:
  // one lock and unlock pair adds 2.
  note(seen.locks);
  return realOf_pthread_mutex_lock()(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  note(seen.locks);
  return realOf_pthread_mutex_trylock()(m);
}
int pthread_mutex_unlock(pthread_mutex_t* m) {
  note(seen.locks);
  return realOf_pthread_mutex_unlock()(m);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  note(seen.locks);
  return realOf_pthread_cond_wait()(c, m);
}
int pthread_cond_signal(pthread_cond_t* c) {
  note(seen.locks);
  return realOf_pthread_cond_signal()(c);
}
int pthread_cond_broadcast(pthread_cond_t* c) {
  note(seen.locks);
  return realOf_pthread_cond_broadcast()(c);
}
int sem_wait(sem_t* s) {
  note(seen.locks);
  return realOf_sem_wait()(s);
}
int sem_post(sem_t* s) {
  note(seen.locks);
  return realOf_sem_post()(s);
}

// System-call wrappers.
ssize_t write(int fd, const void* b, size_t n) {
  // A call made through a wrapper with the kernel trap active can count twice, here and in
  // trappedCalls. Calls that libc makes internally may bypass these wrappers, and then only the
  // trap sees them.
  note(seen.wrappedCalls);
  return realOf_write()(fd, b, n);
}
ssize_t read(int fd, void* b, size_t n) {
  note(seen.wrappedCalls);
  return realOf_read()(fd, b, n);
}
int open(const char* path, int flags, ...) {
  note(seen.wrappedCalls);
  va_list args;
  va_start(args, flags);
  const int mode = va_arg(args, int);
  va_end(args);
  return realOf_open()(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  note(seen.wrappedCalls);
  va_list args;
  va_start(args, flags);
  const int mode = va_arg(args, int);
  va_end(args);
  return realOf_openat()(dir, path, flags, mode);
}
int close(int fd) {
  note(seen.wrappedCalls);
  return realOf_close()(fd);
}
long syscall(long n, ...) {
  note(seen.wrappedCalls);
  va_list args;
  va_start(args, n);
  long a[6];
  for (long& v : a) v = va_arg(args, long);
  va_end(args);
  return realOf_syscall()(n, a[0], a[1], a[2], a[3], a[4], a[5]);
}
int nanosleep(const timespec* t, timespec* left) {
  note(seen.wrappedCalls);
  return realOf_nanosleep()(t, left);
}
int clock_nanosleep(clockid_t c, int flags, const timespec* t, timespec* left) {
  note(seen.wrappedCalls);
  return realOf_clock_nanosleep()(c, flags, t, left);
}
int usleep(useconds_t us) {
  note(seen.wrappedCalls);
  return realOf_usleep()(us);
}
int sched_yield() {
  note(seen.wrappedCalls);
  return realOf_sched_yield()();
}
void* mmap(void* addr, size_t n, int prot, int flags, int fd, off_t offset) {
  note(seen.wrappedCalls);
  return realOf_mmap()(addr, n, prot, flags, fd, offset);
}
int munmap(void* addr, size_t n) {
  note(seen.wrappedCalls);
  return realOf_munmap()(addr, n);
}
}

// operator new and delete, every form.
void* operator new(size_t n) {
  note(seen.allocations);
  // Goes straight to __libc_malloc so that one new counts once and not again in malloc. A size of
  // 0 becomes 1 because operator new must return a non-null pointer on success.
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The array forms forward without counting, as the scalar form already does.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note(seen.allocations);
  // Null is passed back to the caller here, where the ordinary form throws.
  return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(size_t n, std::align_val_t a) {
  note(seen.allocations);
  if (void* p = __libc_memalign((size_t)a, n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
// Every other form of delete ends here. Size and alignment can be dropped because __libc_free
// accepts blocks from both __libc_malloc and __libc_memalign.
void operator delete(void* p) noexcept {
  if (p) note(seen.frees);
  __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
