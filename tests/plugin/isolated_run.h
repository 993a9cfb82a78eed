// Runs a piece of a test in a child process of its own, under a deadline and,
// where the build allows it, a cap on the address space, so that a hang, a
// crash or a runaway allocation fails that one case instead of the suite.
// The piece returns plain data, which comes back through a pipe.
//
//   Isolated<WalkReport> run = RunIsolated<WalkReport>([&] { return WalkFile(file); });
//   ASSERT_TRUE(run.Returned()) << run.Describe();
//   EXPECT_LE(run.heapPeak, 64 * 1024u);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace mp4test {

struct IsolationLimits {
  unsigned seconds = 60;  // the child is killed after this long
  // Address space allowed above what the child had mapped when it started
  // (plain builds only; see AddressSpaceCapUsable).
  uint64_t addressSpace = uint64_t{256} << 20;
  uint64_t stack = 0;  // a smaller stack limit for the child, 0 to keep it
};

struct IsolatedEnd {
  enum class End { Returned, Crashed, TimedOut };
  End end = End::Crashed;
  int signal = 0;  // what ended a child that did not return
  int exitStatus = 0;
  uint64_t heapPeak = 0;  // the most heap bytes the piece held at once
  uint64_t progress = 0;  // the last value the piece gave ReportProgress

  bool Returned() const { return end == End::Returned; }
  std::string Describe() const;
};

template <typename Result>
struct Isolated : IsolatedEnd {
  Result result{};
};

// Called by the piece: a value the parent still sees when the child dies,
// such as the input it was working on. Does nothing outside a child.
void ReportProgress(uint64_t value);

// The untyped form: `body` writes `size` bytes of result to its argument.
IsolatedEnd RunIsolatedBytes(const std::function<void(void*)>& body, void* result, size_t size,
                             const IsolationLimits& limits);

template <typename Result>
Isolated<Result> RunIsolated(const std::function<Result()>& body, const IsolationLimits& limits = {}) {
  static_assert(std::is_trivially_copyable<Result>::value, "the result crosses a pipe");
  Isolated<Result> run;
  static_cast<IsolatedEnd&>(run) = RunIsolatedBytes(
      [&](void* out) {
        const Result result = body();
        *static_cast<Result*>(out) = result;
      },
      &run.result, sizeof(Result), limits);
  return run;
}

}  // namespace mp4test
