#include "host/module_activity.h"

namespace gauge_host {

namespace {

ActivityRecord* published = nullptr;
ActivityKind current_kind = ActivityKind::Host;
std::string current_what;

void Publish() {
    if (published == nullptr) return;
    published->kind = current_kind;
    std::size_t i = 0;
    for (; i < current_what.size() && i + 1 < sizeof published->what; ++i) published->what[i] = current_what[i];
    published->what[i] = '\0';
}

}  // namespace

ModuleActivity::ModuleActivity(ActivityKind kind, std::string what)
    : previous_kind_(current_kind), previous_what_(std::move(current_what)) {
    current_kind = kind;
    current_what = std::move(what);
    Publish();
}

ModuleActivity::~ModuleActivity() {
    current_kind = previous_kind_;
    current_what = std::move(previous_what_);
    Publish();
}

void PublishActivitiesTo(ActivityRecord* record) {
    published = record;
    Publish();
}

}  // namespace gauge_host
