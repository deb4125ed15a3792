#include "tools/preview/soak/soak_units.h"

#include <cmath>

#include "host/core/text_format.h"

namespace gauge_preview {

std::string CallTimeText(double seconds) {
    // Rounded to three digits first, so that 999.7 µs is told as 1 ms, not as 1e+03 µs.
    const double rounded = std::stod(gauge_host::NumberText(seconds, 3));
    if (rounded >= 1) return gauge_host::NumberText(rounded, 3) + " s";
    if (rounded >= 1e-3) return gauge_host::NumberText(rounded * 1e3, 3) + " ms";
    return gauge_host::NumberText(rounded * 1e6, 3) + " \xC2\xB5s";
}

std::string MebibyteText(double bytes) { return gauge_host::NumberText(std::round(bytes / kMebibyte * 10) / 10, 15) + " MiB"; }

std::string HoursText(double hours) {
    return gauge_host::NumberText(hours < 10 ? std::round(hours * 10) / 10 : std::round(hours), 15) + (hours == 1 ? " hour" : " hours");
}

std::string FlightTimeText(double seconds) {
    if (seconds < 60) return gauge_host::NumberText(seconds, 3) + " s";
    const long whole = std::lround(seconds);
    const long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    std::string text;
    if (hours > 0) text += std::to_string(hours) + " h";
    if (minutes > 0) text += (text.empty() ? "" : " ") + std::to_string(minutes) + " min";
    if (rest > 0 && hours == 0) text += (text.empty() ? "" : " ") + std::to_string(rest) + " s";
    return text;
}

FlightTimeUnit FlightTimeUnitFor(double flight_seconds) {
    if (flight_seconds >= 2 * 3600) return {3600, "h"};
    if (flight_seconds >= 2 * 60) return {60, "min"};
    return {1, "s"};
}

}  // namespace gauge_preview
