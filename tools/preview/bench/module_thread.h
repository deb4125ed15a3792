// The one thread on which a served gauge lives: it loads and installs the module, and then runs
// every piece of work that touches the module or the host, one at a time, in the order asked.
// Any number of other threads may ask; each waits for its own work, or is told when it is done,
// while the rest of the program goes on. This is how the host keeps its contract of one call at a
// time, and it keeps every call on one thread, as a simulator's panel makes them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace gauge_preview {

template <class Owned>
class ModuleThread {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the thread and makes the owned object there with `make`; throws what `make` threw.
    explicit ModuleThread(std::function<std::unique_ptr<Owned>()> make) {
        std::promise<void> started;
        std::future<void> made = started.get_future();
        thread_ = std::thread([this, make = std::move(make), started = std::move(started)]() mutable {
            try {
                owned_ = make();
            } catch (...) {
                started.set_exception(std::current_exception());
                return;
            }
            started.set_value();
            Serve();
        });
        try {
            made.get();
        } catch (...) {
            thread_.join();
            throw;
        }
    }

    // Finishes the work already asked for, then ends the owned object on its own thread.
    ~ModuleThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Queues `work(owned)` behind the work asked before it and returns at once. The work must not
    // throw: nobody waits to be told.
    void Post(std::function<void(Owned&)> work) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

    // Runs `work(owned)` on the thread and returns its result, or throws what it threw.
    template <class Work>
    auto Run(Work&& work) -> std::invoke_result_t<Work&, Owned&> {
        using Result = std::invoke_result_t<Work&, Owned&>;
        auto task = std::make_shared<std::packaged_task<Result(Owned&)>>(std::ref(work));
        std::future<Result> result = task->get_future();
        Post([task](Owned& owned) { (*task)(owned); });
        return result.get();
    }

    // When the thread began the piece of work it is doing now; nothing while it waits for work.
    std::optional<Clock::time_point> BusySince() const {
        const Clock::rep since = busy_since_.load();
        if (since == kIdle) return std::nullopt;
        return Clock::time_point(Clock::duration(since));
    }

private:
    static constexpr Clock::rep kIdle = 0;

    void Serve() {
        for (;;) {
            std::function<void(Owned&)> next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) break;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            busy_since_ = Clock::now().time_since_epoch().count();
            next(*owned_);
            busy_since_ = kIdle;
        }
        owned_.reset();
    }

    std::unique_ptr<Owned> owned_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Owned&)>> queue_;
    bool stopping_ = false;
    std::atomic<Clock::rep> busy_since_{kIdle};
    std::thread thread_;
};

}  // namespace gauge_preview
