/*
 * Runs a piece of test code under time and memory limits and tells how it ended, with its result
 * and heap peak if it returned. Outside Windows the piece runs in a forked child, which sends the
 * peak and then the result through a pipe, while its progress goes through shared memory and so
 * can be read after a crash. The parent empties the pipe, waits for the child and works out the
 * end from its exit status.
 */
#include "tests/plugin/isolated_run.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/plugin/heap_meter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace mp4test {
namespace {

// Shared with the parent, so that it survives the child.
std::atomic<uint64_t>* g_progress = nullptr;

const char* SignalName(int signal) {
#if defined(_WIN32)
  (void)signal;
  return "none";  // Windows ends a piece by no signal
#else
  return signal ? strsignal(signal) : "none";
#endif
}

}  // namespace

// Does nothing outside a piece, where g_progress is null. Relaxed order is enough because the
// value stands alone and publishes no other data.
void ReportProgress(uint64_t value) {
  if (g_progress) g_progress->store(value, std::memory_order_relaxed);
}

std::string IsolatedEnd::Describe() const {
  char text[160];
  switch (end) {
    case End::Returned:
      std::snprintf(text, sizeof(text), "returned, heap peak %llu bytes", static_cast<unsigned long long>(heapPeak));
      break;
    case End::TimedOut:
      std::snprintf(text, sizeof(text), "timed out at progress %llu (no progress?)",
                    static_cast<unsigned long long>(progress));
      break;
    case End::Crashed:
      std::snprintf(text, sizeof(text), "crashed at progress %llu: signal %d (%s), exit status %d",
                    static_cast<unsigned long long>(progress), signal, SignalName(signal), exitStatus);
      break;
  }
  return text;
}

#if defined(_WIN32)
// Windows has no fork: the piece runs in a thread of this process (ctest runs
// every test in a process of its own), with the stack limit as the thread's
// reserve and no cap on the address space. A crash ends the process; so does
// the deadline, which a thread cannot be stopped at.
namespace {

std::atomic<uint64_t> g_windowsProgress{0};

struct Piece {
  const std::function<void(void*)>* body;
  void* result;
  uint64_t heapPeak;
};

DWORD WINAPI RunPiece(void* argument) {
  Piece* piece = static_cast<Piece*>(argument);
  ResetHeapPeak();
  (*piece->body)(piece->result);
  piece->heapPeak = HeapPeakSinceReset();
  return 0;
}

}  // namespace

IsolatedEnd RunIsolatedBytes(const std::function<void(void*)>& body, void* result, size_t size,
                             const IsolationLimits& limits) {
  IsolatedEnd run;
  g_windowsProgress.store(0, std::memory_order_relaxed);
  g_progress = &g_windowsProgress;
  std::vector<char> out(size);
  Piece piece{&body, out.data(), 0};
  // 8 << 20 is 8 MiB, used when the limits name no stack size.
  const SIZE_T stack = limits.stack ? static_cast<SIZE_T>(limits.stack) : SIZE_T{8} << 20;  // Linux's default
  // The flag makes `stack` the reserved size; without it the number would set the initially
  // committed size.
  const HANDLE thread = CreateThread(nullptr, stack, RunPiece, &piece, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return run;
  // On a timeout the thread still uses `out` and `piece` on this stack, so the function can't
  // return. The message is flushed first because TerminateProcess flushes nothing.
  if (WaitForSingleObject(thread, limits.seconds * 1000) != WAIT_OBJECT_0) {
    run.end = IsolatedEnd::End::TimedOut;
    run.progress = g_windowsProgress.load(std::memory_order_relaxed);
    std::fprintf(stderr, "isolated piece %s\n", run.Describe().c_str());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  CloseHandle(thread);
  g_progress = nullptr;
  std::memcpy(result, out.data(), size);
  run.progress = g_windowsProgress.load(std::memory_order_relaxed);
  run.end = IsolatedEnd::End::Returned;
  run.heapPeak = piece.heapPeak;
  return run;
}
#else
namespace {

// The first field of statm is the total mapped size in pages: 5000 pages of 4096 bytes give
// 20480000. Returns 0 when it can't be read.
uint64_t MappedBytes() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return uint64_t{pages} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void SetLimit(int resource, uint64_t bytes) {
  struct rlimit limit;
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  setrlimit(resource, &limit);
}

// write may take part of the data or be interrupted by a signal, so it is repeated until all is
// out.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Returns fewer than `size` bytes when the writer closes early or a read fails.
size_t ReadAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// The child's message: the heap peak, then the result.
[[noreturn]] void RunChild(int fd, const std::function<void(void*)>& body, size_t size, const IsolationLimits& limits) {
  // SIGALRM ends the process by default, and the parent takes that signal for a timeout.
  alarm(limits.seconds);
  // RLIMIT_AS counts everything mapped, including what fork copied, so the present size is added
  // to leave the piece its full allowance.
  if (AddressSpaceCapUsable()) SetLimit(RLIMIT_AS, MappedBytes() + limits.addressSpace);
  if (limits.stack) SetLimit(RLIMIT_STACK, limits.stack);
  // Allocated before the reset, so that the buffer does not count towards the peak.
  std::vector<char> result(size);
  ResetHeapPeak();
  body(result.data());
  const uint64_t peak = HeapPeakSinceReset();
  // _exit skips the exit handlers and stream buffers inherited from the parent, which the parent
  // will run and flush itself.
  _exit(WriteAll(fd, &peak, sizeof(peak)) && WriteAll(fd, result.data(), size) ? 0 : 3);
}

}  // namespace

IsolatedEnd RunIsolatedBytes(const std::function<void(void*)>& body, void* result, size_t size,
                             const IsolationLimits& limits) {
  IsolatedEnd run;
  void* shared =
      mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return run;
  auto* progress = new (shared) std::atomic<uint64_t>(0);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    munmap(shared, sizeof(*progress));
    return run;
  }
  // Text still buffered here would be copied into the child and could come out twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    g_progress = progress;
    RunChild(pipeEnds[1], body, size, limits);
  }
  // While the parent holds a write end, reading would not see the end of the pipe after a crash
  // and would wait forever.
  close(pipeEnds[1]);
  uint64_t peak = 0;
  // Read before waiting: a result larger than the pipe's buffer blocks the child until someone
  // reads it. A child that dies midway can leave `result` partly written.
  const bool delivered = child > 0 && ReadAll(pipeEnds[0], &peak, sizeof(peak)) == sizeof(peak) &&
                         ReadAll(pipeEnds[0], result, size) == size;
  close(pipeEnds[0]);
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.progress = progress->load(std::memory_order_relaxed);
  munmap(shared, sizeof(*progress));
  if (child < 0) return run;
  if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    run.end = run.signal == SIGALRM ? IsolatedEnd::End::TimedOut : IsolatedEnd::End::Crashed;
    return run;
  }
  run.exitStatus = WEXITSTATUS(status);
  // Exit status 0 alone is not enough: a body that calls exit(0) itself sends no message and does
  // not count as returned.
  if (run.exitStatus != 0 || !delivered) return run;
  run.end = IsolatedEnd::End::Returned;
  run.heapPeak = peak;
  return run;
}

#endif

}  // namespace mp4test
