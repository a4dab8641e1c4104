#pragma once
// Every thread the programs start goes through here. The system may refuse a
// thread (too many processes, no memory for its stack); a caller then gets
// none and does the work on its own thread, and a run never ends because of
// it. Tests refuse threads on purpose through one hook.

#include <cstddef>
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace qv::base {

// Whether the next thread may be started; asks the hook set by a test.
bool threadGranted();

// The processor's cores less the tasks the system runs at this moment besides
// the calling thread (at least 1): how many threads a run may keep busy
// without crowding out other work. All cores where the system does not tell.
int freeCores();
// The same from the numbers: the cores and the contents of /proc/loadavg.
int freeCoresOf(int cores, const char* loadavg);

// The workers a run over n items keeps beside its own thread (which takes the
// results in order): none for fewer than 256 items, else the free cores less
// the run's own, at most 7 and at least two (or the cores less one where there
// are fewer): more threads than free cores only take turns with the run and
// each other, and on a machine busy throughout two still take their turns.
int workersBesideRun(long long n);

// A thread that runs work, or none (not joinable) when no thread was to be had.
std::thread startThread(std::function<void()> work);

// work(i) for every i below n, on the calling thread and the workers
// workersBesideRun(n) gives beside it, each item once and in no set order
// (work must touch nothing another item touches); all on the calling thread
// where no worker is to be had. Returns once every item is done.
void forEachItem(std::size_t n, const std::function<void(std::size_t)>& work);

// work(args...) on a thread of its own, its result (or its exception) in the
// future; an invalid future when no thread was to be had.
template <class F, class... Args>
auto startAsync(F&& work, Args&&... args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> {
  using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
  if (!threadGranted()) return std::future<Result>();
  try {
    return std::async(std::launch::async, std::forward<F>(work), std::forward<Args>(args)...);
  } catch (const std::system_error&) {
    return std::future<Result>();
  }
}

// While one lives, the first `granted` thread starts succeed and every later
// one is refused, as by a system out of threads. For tests.
class ThreadsRefusedAfter {
public:
  explicit ThreadsRefusedAfter(int granted);
  ~ThreadsRefusedAfter();
  ThreadsRefusedAfter(const ThreadsRefusedAfter&) = delete;
  ThreadsRefusedAfter& operator=(const ThreadsRefusedAfter&) = delete;
  // The starts refused so far.
  int refused() const;
};

} // namespace qv::base
