// A routine of the module called straight from a test, bypassing the host's thunk (to hand it a
// binding of the test's own, or an x87 control word the test sets): the services it calls are
// served as in a call of the host's, which the host serves only while one is in progress.
#pragma once

#include <utility>

#include "host/core/module_activity.h"

template <class Call>
auto CalledDirectly(Call&& call) {
    gauge_host::ModuleActivity calling(gauge_host::ActivityKind::Module, "a routine the test calls directly");
    return std::forward<Call>(call)();
}
