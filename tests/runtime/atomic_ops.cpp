// The word-sized atomic operations that the camera's object carries
// (sensor/runtime/SensorAtomic.cpp), under contention: threads count
// through compare-and-swap and set and clear their own bits of one shared
// word. A lost update shows in the count, in a bit found in the wrong
// state or left behind. A plain program: it uses only those operations, so
// that nothing brings the compiler runtime's own into the link.
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const int kThreads = 4;
const int kRounds = 20000;

std::atomic<int> g_nCount(0);
std::atomic<int> g_nBits(0);

int work(int nThread) {
    const int nBit = 1 << nThread;
    int nFaults = 0;
    for (int i = 0; i < kRounds; ++i) {
        int nSeen = g_nCount.load();
        while (!g_nCount.compare_exchange_weak(nSeen, nSeen + 1)) {
        }
        if (0 != (g_nBits.fetch_or(nBit) & nBit)) ++nFaults;
        if (0 == (g_nBits.fetch_and(~nBit) & nBit)) ++nFaults;
    }
    return nFaults;
}

}  // namespace

int main() {
    int nFaults[kThreads] = {0};
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t) threads[t] = std::thread([t, &nFaults] { nFaults[t] = work(t); });
    for (std::thread& thread : threads) thread.join();
    int nTotal = 0;
    for (int n : nFaults) nTotal += n;
    std::printf("count %d of %d, bits left 0x%x, bits in the wrong state %d\n", g_nCount.load(), kThreads * kRounds,
                g_nBits.load(), nTotal);
    return g_nCount.load() == kThreads * kRounds && g_nBits.load() == 0 && nTotal == 0 ? 0 : 1;
}
