// Service calls the module makes when the host is not calling it on that thread: from a thread the
// host did not call it on, from its start-up or clean-up code while the system loader loads or
// unloads it, or after the host's latest call has returned (its deinit routine, say). The host has
// no gauge to serve then, so it does no work for them; it notes where each came from. The note is
// kept for the whole process, and survives its end, where clean-up code may still call.
#pragma once

#include <string>

#include "host/core/check_registry.h"
#include "host/core/module_activity.h"

namespace gauge_host {

// A call of the service in `slot` during `activity`, which is no host call on the calling thread.
void NoteStrayServiceCall(int slot, const CurrentActivity& activity);

// The latest call of the host's into the module has returned; a service call outside any host
// call names it.
void NoteHostCallReturned(const std::string& call);

// Forgets the calls noted so far: a module about to be loaded starts with none.
void ForgetStrayServiceCalls();

// A finding of services.inside-host-calls for each kind of stray call noted so far, with its count.
Findings StrayServiceCallFindings();

}  // namespace gauge_host
