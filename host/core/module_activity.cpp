/*
 * Keeps the current activity as process-wide state under one mutex: each ModuleActivity saves the
 * one before it and restores it when destroyed, so nested activities unwind in reverse order.
 * Every change is copied into the published record, where one is set, for a watcher outside the
 * process.
 */
#include "host/core/module_activity.h"

#include <mutex>

namespace gauge_host {

namespace {

ActivityRecord* published = nullptr;
// A watcher on another thread may read the activity while the module's thread sets it.
std::mutex activity_mutex;
ActivityKind current_kind = ActivityKind::Host;
std::string current_what;
std::optional<std::thread::id> current_thread;  // none: any thread

// Called with the mutex held.
void Publish() {
    if (published == nullptr) return;
    published->kind = current_kind;
    std::size_t i = 0;
    // At most 255 characters are copied so the terminating NUL always fits; a longer text is cut
    // short.
    for (; i < current_what.size() && i + 1 < sizeof published->what; ++i) published->what[i] = current_what[i];
    published->what[i] = '\0';
}

}  // namespace

ModuleActivity::ModuleActivity(ActivityKind kind, std::string what, ActivityThread thread) {
    std::lock_guard<std::mutex> lock(activity_mutex);
    previous_kind_ = current_kind;
    previous_what_ = std::move(current_what);
    previous_thread_ = current_thread;
    current_kind = kind;
    current_what = std::move(what);
    // ActivityThread::Any stores no thread, so ActivityNow reports such an activity as running on
    // every thread.
    current_thread = thread == ActivityThread::Calling ? std::optional(std::this_thread::get_id()) : std::nullopt;
    Publish();
}

ModuleActivity::~ModuleActivity() {
    std::lock_guard<std::mutex> lock(activity_mutex);
    current_kind = previous_kind_;
    current_what = std::move(previous_what_);
    current_thread = previous_thread_;
    Publish();
}

CurrentActivity ActivityNow() {
    std::lock_guard<std::mutex> lock(activity_mutex);
    return {current_kind, current_what, !current_thread || *current_thread == std::this_thread::get_id()};
}

void PublishActivitiesTo(ActivityRecord* record) {
    std::lock_guard<std::mutex> lock(activity_mutex);
    published = record;
    // Publishing at once fills a new record with the current activity without waiting for the next
    // change.
    Publish();
}

void ReportProgress() {
    std::lock_guard<std::mutex> lock(activity_mutex);
    if (published != nullptr) published->progress = published->progress + 1;
}

}  // namespace gauge_host
