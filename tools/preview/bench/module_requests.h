// Requests of the server answered from the module thread without hanging on it: each request's work
// goes to the module thread (module_thread.h), and its answer comes back to the connection that
// asked. A module call that never returns would hold the thread for good, and every request behind
// it; so once the thread has been at one piece of work for longer than the patience, every request
// that waits and every new one is answered at once with where the module is stuck ("the module has
// not returned from a needle's callback for 12 s"), and work that has not begun is dropped, so that
// nothing a person was told had failed happens later. A module that comes back is asked as before.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "host/core/module_activity.h"
#include "tools/preview/bench/module_thread.h"

namespace gauge_preview {

// The module thread has been at one piece of work for `lasted`: what the host was doing there.
struct ModuleStall {
    gauge_host::ActivityKind kind;
    std::string what;  // "a needle's callback"; empty for the host's own work
    std::chrono::seconds lasted;

    // One line for a person: "the module has not returned from a needle's callback for 12 s".
    std::string Line() const;
};

template <class Owned>
class ModuleRequests {
public:
    using Clock = typename ModuleThread<Owned>::Clock;

    ModuleRequests(ModuleThread<Owned>& thread, Clock::duration patience) : thread_(thread), patience_(patience) {}

    // The stall at this moment, if the module thread has been at one piece of work for the
    // patience or longer.
    std::optional<ModuleStall> Stall() const {
        const std::optional<typename Clock::time_point> since = thread_.BusySince();
        if (!since) return std::nullopt;
        const typename Clock::duration lasted = Clock::now() - *since;
        if (lasted < patience_) return std::nullopt;
        const gauge_host::CurrentActivity activity = gauge_host::ActivityNow();
        return ModuleStall{activity.kind, activity.what, std::chrono::duration_cast<std::chrono::seconds>(lasted)};
    }

    // Runs `work(owned)` on the module thread, then `done(result)` on `executor` (a strand); or, if
    // the module thread stalls before the work is done, `stalled(stall)` there instead. Exactly one
    // of the two runs. The work must not throw.
    template <class Result>
    void Ask(boost::asio::any_io_executor executor, std::function<Result(Owned&)> work, std::function<void(Result)> done,
             std::function<void(const ModuleStall&)> stalled) {
        if (std::optional<ModuleStall> stall = Stall()) {
            boost::asio::post(executor, [stalled = std::move(stalled), stall = std::move(*stall)] { stalled(stall); });
            return;
        }
        auto errand = std::make_shared<Errand<Result>>(executor, std::move(done), std::move(stalled));
        thread_.Post([errand, work = std::move(work)](Owned& owned) {
            if (errand->answered) return;  // answered while it waited behind a stalled call: dropped
            Result result = work(owned);
            if (!errand->Claim()) return;  // answered while it ran: the result comes too late
            boost::asio::post(errand->timer.get_executor(), [errand, result = std::move(result)]() mutable {
                errand->timer.cancel();
                errand->done(std::move(result));
            });
        });
        Watch(errand);
    }

private:
    template <class Result>
    struct Errand {
        Errand(boost::asio::any_io_executor executor, std::function<void(Result)> done,
               std::function<void(const ModuleStall&)> stalled)
            : timer(executor), done(std::move(done)), stalled(std::move(stalled)) {}
        // Whether this is the one answer; the module thread and the watch race for it.
        bool Claim() { return !answered.exchange(true); }

        boost::asio::steady_timer timer;
        std::function<void(Result)> done;
        std::function<void(const ModuleStall&)> stalled;
        std::atomic<bool> answered{false};
    };

    // Looks again when the module thread's present piece of work would turn into a stall.
    template <class Result>
    void Watch(const std::shared_ptr<Errand<Result>>& errand) {
        const std::optional<typename Clock::time_point> since = thread_.BusySince();
        errand->timer.expires_at((since ? *since : Clock::now()) + patience_);
        errand->timer.async_wait([this, errand](const boost::system::error_code& error) {
            if (error || errand->answered) return;
            if (std::optional<ModuleStall> stall = Stall()) {
                if (errand->Claim()) errand->stalled(*stall);
                return;
            }
            Watch(errand);
        });
    }

    ModuleThread<Owned>& thread_;
    const typename Clock::duration patience_;
};

}  // namespace gauge_preview
