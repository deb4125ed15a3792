/*
 * Keeps a process-wide current activity as a stack of scoped ModuleActivity objects. Once
 * PublishActivitiesTo names a record, each change is copied into it so that a watcher elsewhere
 * sees what the module's code was doing.
 */
#include "host/module_activity.h"

#include <atomic>

namespace gauge_host {

namespace {

ActivityRecord* published = nullptr;
// Atomic, since a watcher on another thread may read them while the module's thread sets them.
std::atomic<ActivityKind> current_kind{ActivityKind::Host};
std::atomic<const char*> current_what{""};

void Publish() {
    if (published == nullptr) return;
    published->kind = current_kind;
    const char* const what = current_what;
    std::size_t i = 0;
    // Copies at most one byte less than the buffer holds and always terminates it, so longer text
    // is cut.
    for (; what[i] != '\0' && i + 1 < sizeof published->what; ++i) published->what[i] = what[i];
    published->what[i] = '\0';
}

}  // namespace

ModuleActivity::ModuleActivity(ActivityKind kind, const char* what)
    : previous_kind_(current_kind), previous_what_(current_what) {
    current_kind = kind;
    current_what = what;
    Publish();
}

ModuleActivity::~ModuleActivity() {
    current_kind = previous_kind_;
    current_what = previous_what_;
    Publish();
}

CurrentActivity ActivityNow() { return {current_kind, current_what}; }

void PublishActivitiesTo(ActivityRecord* record) {
    published = record;
    Publish();
}

}  // namespace gauge_host
