// Voice user look-ups: getBySession on three reader threads while a fourth adds and removes
// users (10,000 changes a second at most), against the same look-ups in an unlocked QHash on one thread, in one run so the ratio
// holds on a noisy machine. Goal: a reader's look-up within 3x of the unlocked one. Also: the
// heap is back at its baseline after 2,000 users come and go through the channel tree.
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QHash>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"

using namespace zuzodu;

namespace {

constexpr uint32_t kSessions = 256;
constexpr int kLookups = 200000; // per reader and iteration

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A reader's look-up rate (items are one reader's look-ups, timed by its own processor time;
// three run at once).
void BM_GetBySessionThreeReadersOneWriter(benchmark::State& state)
{
    auto model = ServerModel::create();
    for (uint32_t s = 1; s <= kSessions; ++s)
        PeerUser::add(*model, s);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        uint32_t s = kSessions + 1;
        while (!stop.load(std::memory_order_relaxed)) {
            PeerUser::add(*model, s);
            PeerUser::remove(*model, s);
            s = s % 1000 + kSessions + 1;
            // Still far above a voice server's rate of user changes.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::atomic<uint64_t> hits{0};
    for (auto _ : state) {
        std::vector<std::thread> readers;
        double seconds[3] = {};
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&, r] {
                uint64_t found = 0;
                uint32_t s = uint32_t(r) * 37 + 1;
                const double start = threadSeconds();
                for (int i = 0; i < kLookups; ++i) {
                    found += PeerUser::getBySession(*model, s) != nullptr;
                    s = s % kSessions + 1;
                }
                seconds[r] = threadSeconds() - start;
                hits.fetch_add(found, std::memory_order_relaxed);
            });
        }
        for (std::thread& t : readers)
            t.join();
        // A reader's own processor time: on a loaded machine a reader that waits for a core
        // would otherwise count the wait as look-up time.
        state.SetIterationTime((seconds[0] + seconds[1] + seconds[2]) / 3);
    }
    stop = true;
    writer.join();
    benchmark::DoNotOptimize(hits.load());
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetBySessionThreeReadersOneWriter)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UnlockedQHashOneThread(benchmark::State& state)
{
    QHash<uint32_t, std::shared_ptr<PeerUser>> table;
    for (uint32_t s = 1; s <= kSessions; ++s)
        table.insert(s, std::make_shared<PeerUser>());
    uint64_t found = 0;
    for (auto _ : state) {
        uint32_t s = 1;
        for (int i = 0; i < kLookups; ++i) {
            found += table.value(s) != nullptr;
            s = s % kSessions + 1;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UnlockedQHashOneThread)->Unit(benchmark::kMillisecond);

// The heap the program holds. mallinfo counts the chunks glibc keeps in this thread's cache of
// small frees as in use, and which of them sit there depends on the last few frees, so a
// reading moved by a few hundred bytes from one run to the next with nothing left behind.
// Every bin of that cache is first filled to its limit (7 chunks of each of its 64 sizes, 24 to
// 1,032 bytes), which makes the cache's share the same at every reading.
size_t heapInUse()
{
    constexpr int kBins = 64, kPerBin = 7;
    void* held[kBins * kPerBin];
    for (int bin = 0; bin < kBins; ++bin)
        for (int i = 0; i < kPerBin; ++i)
            held[bin * kPerBin + i] = malloc(size_t(24 + 16 * bin));
    for (void* p : held)
        free(p);
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// 2,000 users added to a tree of channels, moved, set talking, then removed, over and over:
// heap_delta is the heap in use afterwards less before the first measured cycle,
// heap_delta_2nd_half the same over the second half of the cycles.
void BM_TwoThousandUsersComeAndGo(benchmark::State& state)
{
    auto model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");
    UserModel* tree = model->resetTree();
    std::vector<Channel*> channels{root};
    for (int i = 1; i <= 8; ++i)
        channels.push_back(tree->addChannel(i, root, QString::number(i)));
    auto cycle = [&] {
        for (uint32_t s = 1; s <= 2000; ++s) {
            PeerUser* user = tree->addUser(s, QString::number(s % 113));
            tree->moveUser(user, channels[s % channels.size()]);
            user->setTalking(Settings::Talking);
        }
        for (uint32_t s = 1; s <= 2000; ++s)
            tree->removeUser(PeerUser::getBySession(*model, s).get());
    };
    cycle(); // the tables' and lists' first growth
    const size_t before = heapInUse();
    size_t middle = before;
    const int64_t half = int64_t(state.max_iterations / 2);
    int64_t done = 0;
    for (auto _ : state) {
        cycle();
        if (++done == half)
            middle = heapInUse();
    }
    const size_t after = heapInUse();
    // A record left behind would grow both by about a kilobyte per user and cycle; a one-time
    // block of the allocator or the framework shows in the first only.
    state.counters["heap_delta"] = double(int64_t(after) - int64_t(before));
    state.counters["heap_delta_2nd_half"] = double(int64_t(after) - int64_t(middle));
    state.counters["users"] = double(model->userCount());
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TwoThousandUsersComeAndGo)->Unit(benchmark::kMillisecond);

} // namespace
