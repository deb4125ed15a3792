/*
 * Keeps one append-mode handle to the trace file and flushes after every event line. StartTrace
 * must create the file with the opening bracket before TraceTo opens it for appending. Every event
 * is written with a trailing comma. CloseTrace then drops the handle and appends the naming event
 * without a comma, and then the closing bracket.
 */
#include "host/trace/call_trace.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace gauge_host {

namespace {

// Null whenever no trace is open; every writer below checks it and writes nothing then.
std::FILE* trace = nullptr;

// A JSON string of `text`: quotes and backslashes escaped, and every byte outside printable ASCII
// written as its code, so that whatever a module's text holds the file stays JSON.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char character : text) {
        if (character == '"' || character == '\\') quoted += '\\';
        if (character < 0x20 || character > 0x7e) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", character);
            quoted += escaped;
            continue;
        }
        quoted += static_cast<char>(character);
    }
    return quoted + "\"";
}

std::string Microseconds(double seconds) {
    char text[32];
    // Three decimals of microseconds: 0.0000025 seconds is written 2.500.
    std::snprintf(text, sizeof text, "%.3f", seconds * 1e6);
    return text;
}

void Write(const std::string& event) {
    if (trace == nullptr) return;
    std::fputs(event.c_str(), trace);
    std::fputs(",\n", trace);
    std::fflush(trace);
}

}  // namespace

void StartTrace(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The file is truncated and closed at once, so starting a trace discards any earlier one at
    // the path.
    if (file == nullptr || std::fputs("[\n", file) < 0 || std::fclose(file) != 0)
        throw std::runtime_error(path + ": the trace cannot be written");
}

void TraceTo(const std::string& path) {
    if (trace != nullptr) std::fclose(trace);
    // A path that cannot be opened leaves the handle null, which turns tracing off without
    // throwing.
    trace = std::fopen(path.c_str(), "ab");
}

void CloseTrace(const std::string& path, const std::string& program_name) {
    if (trace != nullptr) std::fclose(trace);
    trace = nullptr;
    // The handle is closed first so buffered events precede the end. If the path cannot be
    // reopened, the array stays unterminated.
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        const std::string naming =
            "{\"name\": \"process_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": 1, \"args\": {\"name\": " + Quoted(program_name) + "}}\n]\n";
        std::fputs(naming.c_str(), file);
        std::fclose(file);
    }
}

bool Tracing() { return trace != nullptr; }

double TraceClock() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void TraceModuleCallBegins(const std::string& name, const std::string& inputs) {
    if (trace == nullptr) return;
    Write("{\"name\": " + Quoted(name) + ", \"cat\": \"module\", \"ph\": \"B\", \"ts\": " + Microseconds(TraceClock()) +
          ", \"pid\": 1, \"tid\": 1" + (inputs.empty() ? std::string() : ", \"args\": {\"inputs\": " + Quoted(inputs) + "}") + "}");
}

void TraceModuleCallEnds(const std::string& name) {
    if (trace == nullptr) return;
    Write("{\"name\": " + Quoted(name) + ", \"cat\": \"module\", \"ph\": \"E\", \"ts\": " + Microseconds(TraceClock()) +
          ", \"pid\": 1, \"tid\": 1}");
}

void TraceServiceCall(const char* service, int table, const std::vector<std::uint32_t>& args, double start_seconds, double seconds) {
    if (trace == nullptr) return;
    std::string words;
    for (std::uint32_t word : args) {
        char text[16];
        // Each word becomes a quoted ten-character hex string such as "0x0000012c", which fits the
        // buffer with its quotes and terminator.
        std::snprintf(text, sizeof text, "\"0x%08lx\"", static_cast<unsigned long>(word));
        words += (words.empty() ? "" : ", ") + std::string(text);
    }
    Write("{\"name\": " + Quoted(service) + ", \"cat\": \"service\", \"ph\": \"X\", \"ts\": " + Microseconds(start_seconds) +
          ", \"dur\": " + Microseconds(seconds) + ", \"pid\": 1, \"tid\": 1, \"args\": {\"table\": " + std::to_string(table) +
          ", \"words\": [" + words + "]}}");
}

}  // namespace gauge_host
