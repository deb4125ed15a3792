// Every call between the host and the module, written as it happens in the trace-event JSON format
// that timeline viewers open: one track, the host's calls into the module as spans, the module's
// service calls (with their argument words) nested inside them. Each event goes to the file as
// soon as it is complete, so a trace outlives a module that brings the process down; the file is
// a JSON array once CloseTrace has written its end.
//
// The file: "[", then one event per line, each followed by a comma, then a last event naming the
// process and "]". An event: {"name", "cat" ("module" or "service"), "ph" ("B" and "E" around a
// call into the module, "X" for a service call with its "dur"), "ts" (microseconds of the
// system's steady clock), "pid" 1, "tid" 1, "args" (a call into the module: the variables it read,
// where it reads any; a service call: the table called and its argument words)}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gauge_host {

// Creates the file (replacing one there) with the array's start. Throws std::runtime_error where
// it cannot be written.
void StartTrace(const std::string& path);
// From now on, this process adds its events to the file, which StartTrace made (maybe in the
// process that started this one).
void TraceTo(const std::string& path);
// Ends the array with the event naming the process as a timeline viewer shows it: the program
// that made the trace. The file is whole JSON afterwards.
void CloseTrace(const std::string& path, const std::string& program_name);

bool Tracing();
// The call into the module `name` begins, given `inputs` (may be empty), and ends.
void TraceModuleCallBegins(const std::string& name, const std::string& inputs);
void TraceModuleCallEnds(const std::string& name);
// A service call the module made, from `start` for `seconds` (steady clock).
void TraceServiceCall(const char* service, int table, const std::vector<std::uint32_t>& args, double start_seconds, double seconds);

// The steady clock's time, in seconds, as the trace reads it.
double TraceClock();

}  // namespace gauge_host
