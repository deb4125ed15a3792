// How the soak's reports write sizes and flight times (a call's time is the host's CallTimeText):
// mebibytes, hours, a flight's time in hours, minutes and seconds, and the unit a flight's time
// axis is drawn in.
#pragma once

#include <string>

namespace gauge_preview {

inline constexpr double kMebibyte = 1024.0 * 1024.0;

// Bytes in mebibytes to a tenth: "8.8 MiB", "1126.1 MiB", "0 MiB".
std::string MebibyteText(double bytes);

// Hours to a tenth below ten, whole above: "1.8 hours", "36 hours".
std::string HoursText(double hours);

// "3 h", "1 h 30 min", "10 min 5 s", "12.5 s".
std::string FlightTimeText(double seconds);

// A flight's time axis in seconds, minutes or hours, whichever keeps its numbers small.
struct FlightTimeUnit {
    double seconds = 1;
    const char* name = "s";
};
FlightTimeUnit FlightTimeUnitFor(double flight_seconds);

}  // namespace gauge_preview
