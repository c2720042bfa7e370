// QR processor costs. Peers in the same run: memcpy of the same bytes.
//   Process_Submit vs MemcpyAfterWorkerPass (the same copy with the caches
//     as the submitting call finds them in a preview loop: the target last
//     read by the worker), and vs MemcpyThreadTime_1920x1080 (warm caches),
//     all as the caller's thread time,
//   CrossFilter / Binarise on the worker's 1080x607 frame (from a 1920x1080
//     one) vs Memcpy_1080x607, all with warm caches,
//   WorkerPass/Step_* on a 1920x1080 frame, /0 without a code, /1 with one.
#include <benchmark/benchmark.h>
#include <liblog_capture.h>

#include <sys/resource.h>
#include <time.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "QrFilters.h"
#include "QrProcessor.h"
#include "qr_test_util.h"
#include "ratio_table.h"

namespace {

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::QrProcessor;

// Counts finished worker passes through the log, so a benchmark can wait for
// the worker outside the timed region.
class PassWatch {
 public:
  PassWatch() { liblog_set_sink(&PassWatch::Sink, this); }
  ~PassWatch() { liblog_set_sink(nullptr, nullptr); }
  int Done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }
  void WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return done_ >= n; });
  }

 private:
  static void Sink(int, const char*, const char* msg, void* ctx) {
    auto* self = static_cast<PassWatch*>(ctx);
    if (std::strncmp(msg, "QrProcessor::ThreadProc recgonized", 34) != 0) return;
    std::lock_guard<std::mutex> lock(self->mu_);
    ++self->done_;
    self->cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  int done_ = 0;
};

// A camera-like 1920x1080 grey frame: smooth noise, optionally a code in the
// left third.
std::unique_ptr<Bitmap> Scene(bool with_code, int w = 1920, int h = 1080) {
  auto b = qrtest::Frame(w, h, 0);
  std::mt19937 rng(5);
  uint8_t* p = b->GetDataAddr();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(90 + (x / 7 + y / 5) % 60 + rng() % 16);
  if (with_code) {
    const qrtest::Picture code = qrtest::QrPicture("https://example.com/tavo?id=0123456789", 8);
    qrtest::Place(b.get(), code, 40, (h - code.side) / 2);
  }
  return b;
}

void CopyPixels(Bitmap* to, const Bitmap& from) {
  std::memcpy(to->GetDataAddr(), from.GetDataAddrReadOnly(), static_cast<size_t>(from.GetSize()));
}

// Processor time of the calling thread, the cost Process puts on the
// caller's frame loop (waits for the worker happen outside it).
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long ThreadFaults() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

void Memcpy(benchmark::State& state, int w, int h) {
  std::vector<uint8_t> a(static_cast<size_t>(w) * h, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

void BM_Peer_Memcpy_1920x1080(benchmark::State& state) { Memcpy(state, 1920, 1080); }

// The same copy timed like the Process benchmarks: the calling thread's
// processor time per call.
void BM_Peer_MemcpyThreadTime_1920x1080(benchmark::State& state) {
  std::vector<uint8_t> a(1920 * 1080, 1), b(a.size());
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
    state.SetIterationTime(ThreadSeconds() - t0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080);
}
void BM_Peer_Memcpy_1080x810(benchmark::State& state) { Memcpy(state, 1080, 810); }
void BM_Peer_Memcpy_1080x607(benchmark::State& state) { Memcpy(state, 1080, 607); }

// The copy under the conditions the submitting call meets: its target (the
// worker's spare frame) was last read by the worker, on whichever core, and a
// worker pass went through the caches since.
void BM_Peer_MemcpyAfterWorkerPass_1920x1080(benchmark::State& state) {
  auto frame = Scene(false);
  std::vector<uint8_t> dst(static_cast<size_t>(frame->GetSize()), 0);
  QrProcessor qr;
  PassWatch watch;
  int passes = 0;
  for (auto _ : state) {
    // The worker scans the target in place (a handed-over frame wraps it),
    // as it scans its spare frame before the next submission.
    qr.AddBitmapToProcess(new Bitmap(frame->GetWidth(), frame->GetHeight(), ClrFmt_Gray, dst.data()));
    watch.WaitFor(++passes);
    const double t0 = ThreadSeconds();
    std::memcpy(dst.data(), frame->GetDataAddrReadOnly(), dst.size());
    benchmark::ClobberMemory();
    state.SetIterationTime(ThreadSeconds() - t0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame->GetSize());
}

// The submitting call: the frame copied into the slot and the worker woken,
// with the worker idle.
void BM_Process_Submit_1920x1080(benchmark::State& state) {
  auto frame = Scene(false);
  QrProcessor qr;
  PassWatch watch;
  // One pass first: from then on the copy goes into the recycled frame.
  qr.Process(frame.get());
  watch.WaitFor(1);
  int passes = 1;
  long faults = 0;
  for (auto _ : state) {
    const long f0 = ThreadFaults();
    const double t0 = ThreadSeconds();
    qr.Process(frame.get());
    state.SetIterationTime(ThreadSeconds() - t0);
    faults += ThreadFaults() - f0;
    watch.WaitFor(++passes);
  }
  state.counters["page_faults_per_call"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame->GetSize());
}

// The call that copies a waiting result over the frame.
void BM_Process_Handover_1920x1080(benchmark::State& state) {
  auto scene = Scene(true);
  auto frame = qrtest::Frame(1920, 1080, 0);
  QrProcessor qr;
  PassWatch watch;
  for (auto _ : state) {
    qr.ClearCachedBitmap();
    bool handed = false;
    double spent = 0;
    while (!handed) {
      const int before = watch.Done();
      CopyPixels(frame.get(), *scene);
      qr.Process(frame.get());
      watch.WaitFor(before + 1);
      CopyPixels(frame.get(), *scene);
      const double t0 = ThreadSeconds();
      handed = qr.Process(frame.get());
      spent += ThreadSeconds() - t0;
    }
    state.SetIterationTime(spent);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame->GetSize());
}

// Most calls: a frame is in work, Process only reads the status.
void BM_Process_WhileBusy_1920x1080(benchmark::State& state) {
  auto frame = Scene(false);
  auto thin = qrtest::Frame(1, 1200, 9);  // cannot be scaled: stays submitted
  QrProcessor qr;
  qr.Process(thin.get());
  for (auto _ : state) benchmark::DoNotOptimize(qr.Process(frame.get()));
}

void BM_CrossFilter_1080x810(benchmark::State& state) {
  auto b = Scene(false, 1080, 810);
  for (auto _ : state) {
    TavoCamImgSDK::cross_filter(b.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b->GetSize());
}

void BM_CrossFilter_1080x607(benchmark::State& state) {
  auto b = Scene(false, 1080, 607);
  for (auto _ : state) {
    TavoCamImgSDK::cross_filter(b.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b->GetSize());
}

// Binarising a binarised frame again costs the same: mean, then threshold.
void BM_Binarise_1080x607(benchmark::State& state) {
  auto b = Scene(false, 1080, 607);
  for (auto _ : state) {
    TavoCamImgSDK::Binarise(b.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b->GetSize());
}

// Working copy of a frame as the worker makes it: wrapped and scaled to 1080.
std::unique_ptr<Bitmap> WorkingCopy(Bitmap* frame) {
  auto work = std::make_unique<Bitmap>(frame->GetWidth(), frame->GetHeight(), ClrFmt_Gray, frame->GetDataAddr());
  work->ScaleToNoMoreThan(1080);
  return work;
}

void BM_Step_Scale(benchmark::State& state) {
  auto frame = Scene(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(WorkingCopy(frame.get()));
}

void BM_Step_CrossFilterTwice(benchmark::State& state) {
  auto frame = Scene(state.range(0) != 0);
  auto work = WorkingCopy(frame.get());
  for (auto _ : state) {
    TavoCamImgSDK::cross_filter(work.get());
    TavoCamImgSDK::cross_filter(work.get());
    benchmark::ClobberMemory();
  }
}

void BM_Step_Binarise(benchmark::State& state) {
  auto frame = Scene(state.range(0) != 0);
  auto work = WorkingCopy(frame.get());
  TavoCamImgSDK::cross_filter(work.get());
  TavoCamImgSDK::cross_filter(work.get());
  auto filtered = std::unique_ptr<Bitmap>(work->Clone());
  for (auto _ : state) {
    state.PauseTiming();
    CopyPixels(work.get(), *filtered);
    state.ResumeTiming();
    TavoCamImgSDK::Binarise(work.get());
    benchmark::ClobberMemory();
  }
}

void BM_Step_Scan(benchmark::State& state) {
  auto frame = Scene(state.range(0) != 0);
  auto work = WorkingCopy(frame.get());
  TavoCamImgSDK::cross_filter(work.get());
  TavoCamImgSDK::cross_filter(work.get());
  TavoCamImgSDK::Binarise(work.get());
  auto target = std::unique_ptr<Bitmap>(frame->Clone());
  QrProcessor qr;
  bool found = false;
  for (auto _ : state) found = qr.ZbarScan(work.get(), target.get());
  if (found != (state.range(0) != 0)) state.SkipWithError("unexpected scan outcome");
}

void BM_WorkerPass_1920x1080(benchmark::State& state) {
  auto frame = Scene(state.range(0) != 0);
  auto target = std::unique_ptr<Bitmap>(frame->Clone());
  QrProcessor qr;
  bool found = false;
  for (auto _ : state) {
    auto work = WorkingCopy(frame.get());
    TavoCamImgSDK::cross_filter(work.get());
    TavoCamImgSDK::cross_filter(work.get());
    TavoCamImgSDK::Binarise(work.get());
    found = qr.ZbarScan(work.get(), target.get());
  }
  if (found != (state.range(0) != 0)) state.SkipWithError("unexpected scan outcome");
}

}  // namespace

BENCHMARK(BM_Peer_Memcpy_1920x1080);
BENCHMARK(BM_Peer_MemcpyThreadTime_1920x1080)->UseManualTime();
BENCHMARK(BM_Peer_MemcpyAfterWorkerPass_1920x1080)->Iterations(150)->UseManualTime();
BENCHMARK(BM_Process_Submit_1920x1080)->Iterations(150)->UseManualTime();
BENCHMARK(BM_Process_Handover_1920x1080)->Iterations(30)->UseManualTime();
BENCHMARK(BM_Process_WhileBusy_1920x1080);
BENCHMARK(BM_Peer_Memcpy_1080x810);
BENCHMARK(BM_CrossFilter_1080x810);
BENCHMARK(BM_Peer_Memcpy_1080x607);
BENCHMARK(BM_CrossFilter_1080x607);
BENCHMARK(BM_Binarise_1080x607);
BENCHMARK(BM_Step_Scale)->Arg(0)->Arg(1);
BENCHMARK(BM_Step_CrossFilterTwice)->Arg(0)->Arg(1);
BENCHMARK(BM_Step_Binarise)->Arg(0)->Arg(1);
BENCHMARK(BM_Step_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerPass_1920x1080)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  liblog_set_stderr_enabled(0);  // the steps log their times on every call
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"Process submit 1920x1080 / memcpy, warm caches", "BM_Process_Submit_1920x1080/iterations:150/manual_time",
           "BM_Peer_MemcpyThreadTime_1920x1080/manual_time", 0, true},
          {"Process submit 1920x1080 / memcpy after a worker pass",
           "BM_Process_Submit_1920x1080/iterations:150/manual_time",
           "BM_Peer_MemcpyAfterWorkerPass_1920x1080/iterations:150/manual_time", 1.2, true},
          {"cross_filter 1080x607 / memcpy of its bytes", "BM_CrossFilter_1080x607", "BM_Peer_Memcpy_1080x607", 3},
          {"Binarise (mean + threshold) 1080x607 / memcpy", "BM_Binarise_1080x607", "BM_Peer_Memcpy_1080x607", 3},
          {"cross_filter 1080x810 / memcpy of its bytes", "BM_CrossFilter_1080x810", "BM_Peer_Memcpy_1080x810", 3},
      });
}
