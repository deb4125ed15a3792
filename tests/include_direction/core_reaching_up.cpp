// A file of a folder that may use only the core, which includes a header of the checks: the
// build must refuse it.
#include "host/core/check_registry.h"
#include "host/checks/check_run.h"
