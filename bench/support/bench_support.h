// What the benchmark programs share: clocks, memory figures read from
// /proc, running a measured part in a forked child of its own (so that its
// CPU time and peak memory are its own), the Items-shaped rows of the engine
// benches and the demo databases of the report benches.
//
// Header only, and without a CMakeLists.txt, so it is not a benchmark itself.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

namespace bench {

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of this process: on a machine shared with other busy work the
// wall time mostly measures waiting for a core, so both are shown.
inline double CpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Took {
  double wall = 0, cpu = 0;
};
struct Timer {
  double wall = WallSeconds();
  double cpu = CpuSeconds();
  Took Elapsed() const { return Took{WallSeconds() - wall, CpuSeconds() - cpu}; }
};

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); -1 when absent.
inline long StatusKiB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0) kib = std::strtol(line + n, nullptr, 10);
  std::fclose(f);
  return kib;
}

// Runs `body(&result)` in a forked child and copies `result` back through a
// pipe. True when the child sent it whole and `body` returned true. T must
// be trivially copyable (it travels as bytes).
template <class T, class F>
bool InChild(F body, T* result) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fds[2];
  if (::pipe(fds) != 0) return false;
  std::fflush(stdout);  // else the child would print the parent's pending output again
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    T r = *result;
    const bool ok = body(&r);
    std::fflush(stdout);
    std::fflush(stderr);
    const bool sent = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::_exit(ok && sent ? 0 : 1);
  }
  ::close(fds[1]);
  const bool got = ::read(fds[0], result, sizeof *result) == static_cast<ssize_t>(sizeof *result);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Items-shaped rows (22 bytes: custno, orderno, lineno, prodcode,
// quantity, then price and total as DECIMAL(7,2) packed in 4 bytes) ----

struct Item {
  std::int32_t custno, orderno;
  std::int16_t lineno, prodcode, quantity;
  std::int32_t price_cents;
};

inline Item MakeItem(std::uint32_t i) {
  // 5 lines per order, 4 orders per customer.
  Item it{};
  it.custno = static_cast<std::int32_t>(i / 20 + 1);
  it.orderno = static_cast<std::int32_t>(i / 5 + 1);
  it.lineno = static_cast<std::int16_t>(i % 5 + 1);
  it.prodcode = static_cast<std::int16_t>((i * 7919) % 500 + 1);
  it.quantity = static_cast<std::int16_t>(i % 9 + 1);
  it.price_cents = static_cast<std::int32_t>((i * 37) % 100000);
  return it;
}

// Seven digits, sign nibble positive: the high byte holds the first digit.
inline void PackDecimal(std::int64_t cents, std::uint8_t* out) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%07lld", static_cast<long long>(cents % 10000000));
  out[0] = static_cast<std::uint8_t>(digits[0] - '0');
  for (int i = 1; i < 4; ++i) out[i] = static_cast<std::uint8_t>(((digits[2 * i - 1] - '0') << 4) | (digits[2 * i] - '0'));
}

constexpr std::size_t kItemRecordLength = 22;

inline void FillItemImage(const Item& it, std::uint8_t* r) {
  std::memcpy(r, &it.custno, 4);
  std::memcpy(r + 4, &it.orderno, 4);
  std::memcpy(r + 8, &it.lineno, 2);
  std::memcpy(r + 10, &it.prodcode, 2);
  std::memcpy(r + 12, &it.quantity, 2);
  PackDecimal(it.price_cents, r + 14);
  PackDecimal(static_cast<std::int64_t>(it.price_cents) * it.quantity, r + 18);
}

}  // namespace bench
