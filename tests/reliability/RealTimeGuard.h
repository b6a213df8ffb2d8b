// Watches one thread for what the audio path must never do: allocate or free memory, take a
// lock, or enter the kernel. The test executable's own definitions of the allocator, the lock
// and the common system-call wrappers count while the calling thread is armed (the plug-in,
// loaded later, binds to them); where the kernel offers syscall user dispatch, every system
// call of the armed thread is also trapped, whatever made it.
#pragma once

namespace rtguard {

struct Counts {
  long allocations = 0;  // malloc and friends, operator new
  long frees = 0;        // free, operator delete
  long locks = 0;        // mutex, condition and semaphore calls
  long wrappedCalls = 0; // system-call wrappers (write, read, futex through syscall, sleeps, ...)
  long trappedCalls = 0; // system calls the kernel trapped
  long firstTrapped = -1;
  long total() const { return allocations + frees + locks + wrappedCalls + trappedCalls; }
};

// True when the kernel traps system calls for us (Linux 5.11 and later on x86-64).
bool kernelTrapAvailable();

// Starts and ends watching the calling thread; arm and disarm cost no system call.
void begin();
void arm();
void disarm();
void end();

// What this thread did while armed, since begin().
Counts counts();

}  // namespace rtguard
