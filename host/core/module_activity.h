// What the host is doing with the module at this moment ("its install routine", "a mouse
// handler", the system loader loading it), so that a module that brings the process down can be
// told apart from a file the loader fails on, and the report can say where it happened.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <thread>

namespace gauge_host {

// The kinds of work during which the process may come down, in the host's terms.
enum class ActivityKind : char {
    Host = 0,      // the host's own work
    Loading = 1,   // the system loader maps the module and runs its start-up code
    Module = 2,    // the host runs a routine, callback or handler of the module
    Unloading = 3, // the system loader unloads the module and runs its clean-up code
};

// The threads an activity of the module's runs on: the host's own, where it called the module, or
// any, where the system calls the module on a thread the host starts (its entry routine).
enum class ActivityThread : char { Calling, Any };

// Names the activity for as long as it lives; the one before it comes back afterwards. `what` may
// name the inputs that led there: "a needle's callback (variable 352 = nan)".
class ModuleActivity {
public:
    ModuleActivity(ActivityKind kind, std::string what, ActivityThread thread = ActivityThread::Calling);
    ~ModuleActivity();
    ModuleActivity(const ModuleActivity&) = delete;
    ModuleActivity& operator=(const ModuleActivity&) = delete;

private:
    ActivityKind previous_kind_;
    std::string previous_what_;
    std::optional<std::thread::id> previous_thread_;
};

// The activity at this moment, for a watcher on another thread (the bench, saying where a call
// into the module has not returned from).
struct CurrentActivity {
    ActivityKind kind;
    std::string what;    // "" for the host's own work
    bool on_this_thread; // the activity runs on the thread that asks (ActivityThread)
};
CurrentActivity ActivityNow();

// Where the activities are published: a buffer that outlives the process (the crash guard's
// memory shared with its parent), or none.
struct ActivityRecord {
    volatile ActivityKind kind;
    volatile char what[256];
    volatile unsigned progress;  // raised by ReportProgress: a watcher's time limit counts from its latest change
};
void PublishActivitiesTo(ActivityRecord* record);

// The host has moved on to a new piece of work (a call into the module returned): a watcher that
// limits how long one piece may take counts from now.
void ReportProgress();

}  // namespace gauge_host
