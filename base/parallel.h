// A small fork-join helper for the page work: runs fn(0..n-1) on up to `workers` threads
// and rethrows the first failure by index, so results never depend on the thread count.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace tessory {

// A cap on the worker threads, 0 for none: 1 gives the one-thread path that tests and
// benchmarks compare the parallel one against. Starts from $TESSORY_WORKERS.
inline std::atomic<int>& worker_limit() {
    static std::atomic<int> limit{[] {
        const char* env = std::getenv("TESSORY_WORKERS");
        return env ? std::max(0, std::atoi(env)) : 0;
    }()};
    return limit;
}

inline int hardware_workers() {
    const unsigned n = std::thread::hardware_concurrency();
    const int cores = n == 0 ? 2 : static_cast<int>(n);
    const int limit = worker_limit().load();
    return limit > 0 ? std::min(cores, limit) : cores;
}

template <typename Fn>
void parallel_for(int n, int workers, Fn&& fn) {
    if (n <= 0) return;
    workers = std::max(1, std::min(workers, n));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            try {
                fn(i);
            } catch (...) {
                errors[static_cast<size_t>(i)] = std::current_exception();
            }
        }
    };
    if (workers == 1) {
        run();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(workers - 1));
        for (int t = 1; t < workers; ++t) pool.emplace_back(run);
        run();
        for (auto& t : pool) t.join();
    }
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace tessory
