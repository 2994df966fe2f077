#ifndef VELMORA_TOOL_ORDEREDPOOL_H
#define VELMORA_TOOL_ORDEREDPOOL_H

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

/**
 * Runs the items 0 to count - 1 on @p jobs threads and hands every result to
 * @p deliver in item order, as soon as it and all before it are done: the output
 * of a parallel run is the output of a serial one.
 *
 * The worker that finishes the result next in order delivers it, and every one
 * ready after it, then goes back to work: no thread waits to be woken for each
 * result, and one delivery at most runs at a time, so @p deliver needs no lock of
 * its own (it runs on the workers' threads, one after another). Each thread
 * calls @p makeWorker once and then the worker for every item it takes, so a
 * worker may hold what must stay on one thread (an extractor collection). With
 * one job (or one item) everything runs on the calling thread. Workers stay at
 * most a window of items ahead of the delivery, so a slow item holds back only
 * that much finished output.
 */
template<typename MakeWorker, typename Deliver>
void runInOrder(int count, int jobs, MakeWorker makeWorker, Deliver deliver)
{
    using Result = decltype(makeWorker()(0));
    jobs = std::min(jobs, count);
    if (jobs <= 1) {
        auto work = makeWorker();
        for (int item = 0; item < count; ++item) {
            Result result = work(item);
            deliver(item, result);
        }
        return;
    }

    const int window = std::max(64 * jobs, 256);
    std::mutex mutex;
    std::condition_variable slotFreed;
    std::vector<std::optional<Result>> ring(static_cast<size_t>(window));
    int next = 0;
    int delivered = 0;
    int waiting = 0; // workers a full window ahead, waiting for a delivery
    bool delivering = false;
    const auto slot = [&ring, window](int item) -> std::optional<Result> & {
        return ring[static_cast<size_t>(item % window)];
    };

    // Under the lock: delivers every result ready in order, letting go of the lock
    // while each is delivered; a result stored meanwhile is found on the next turn.
    const auto deliverReady = [&](std::unique_lock<std::mutex> &lock) {
        delivering = true;
        while (delivered < count && slot(delivered).has_value()) {
            Result result = std::move(*slot(delivered));
            slot(delivered).reset();
            const int item = delivered++;
            if (waiting > 0) {
                slotFreed.notify_all();
            }
            lock.unlock();
            deliver(item, result);
            lock.lock();
        }
        delivering = false;
    };

    const auto runWorker = [&] {
        auto work = makeWorker();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++waiting;
            slotFreed.wait(lock, [&] { return next >= count || next < delivered + window; });
            --waiting;
            if (next >= count) {
                return;
            }
            const int item = next++;
            lock.unlock();
            Result result = work(item);
            lock.lock();
            slot(item) = std::move(result);
            if (!delivering) {
                deliverReady(lock);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i) {
        threads.emplace_back(runWorker);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

#endif
