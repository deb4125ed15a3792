/*
 * Formats sizes, hours and flight times for the soak's reports and picks the unit a flight's time
 * axis is drawn in; each function stands alone and keeps no state.
 */
#include "tools/preview/soak/soak_units.h"

#include <cmath>

#include "host/core/text_format.h"

namespace gauge_preview {

// Rounded to a tenth of a MiB before formatting: 9227468.8 bytes is "8.8 MiB".
std::string MebibyteText(double bytes) { return gauge_host::NumberText(std::round(bytes / kMebibyte * 10) / 10, 15) + " MiB"; }

std::string HoursText(double hours) {
    return gauge_host::NumberText(hours < 10 ? std::round(hours * 10) / 10 : std::round(hours), 15) + (hours == 1 ? " hour" : " hours");
}

// Under a minute the seconds go through NumberText; from a minute on, whole seconds split into
// units, seconds dropped once there is an hour: 5405 s is "1 h 30 min", 605 s is "10 min 5 s",
// 3600 s is "1 h".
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
    // Switches at twice the unit so an axis spans at least two of them: a 90-minute flight (5400
    // s) is drawn in minutes, 0 to 90.
    if (flight_seconds >= 2 * 3600) return {3600, "h"};
    if (flight_seconds >= 2 * 60) return {60, "min"};
    return {1, "s"};
}

}  // namespace gauge_preview
