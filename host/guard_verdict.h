// The crash guard's one line about a worker that did not finish its command, the same words on
// every platform: what the worker was doing (see module_activity.h) and how it came down.
#pragma once

#include <string>

#include "host/module_activity.h"
#include "host/process_guard.h"

namespace gauge_host {

// The worker came down during `activity`: by a fault (`crashed`) or by ending its process; `how`
// gives the platform's account in brackets, "(signal 11)" or "(fault 0xc000001d)".
std::string CameDownVerdict(const std::string& module_path, const ActivityRecord& activity, bool crashed, const std::string& how);

// What a command without a decision of its own does after a worker came down: a crash in the
// module's code (a fault or an end of its process) is run once more in the other calling
// convention, anything else is the verdict.
AfterWorkerDown DefaultAfterWorkerDown(const WorkerDown& down);

// The command's status, once its workers are done.
int Finish(const GuardedCommand& command, int status, std::span<const unsigned char> share);

// The worker was still at `activity` when the time limit ran out.
std::string TimeLimitVerdict(const std::string& module_path, const ActivityRecord& activity, int time_limit_seconds);

}  // namespace gauge_host
