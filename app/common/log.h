#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <source_location>

namespace nestbay {

// One sink for every debug line. Production writes to standard output and flushes each line, so a
// console or journal shows the display's progress as it happens; tests capture the lines.
using LogSink = std::function<void(const QString& line)>;

// The device identifier is the display's only credential: wherever it appears in a line, in any
// letter case, with or without its hyphens, written with JSON "\u" escapes or percent-encoded (also
// when encoded twice), the sink gets only its first 8 characters as written and "...".
void log(const QString& line);
QString maskDeviceGuid(const QString& line);

// Writes an error as two lines: its text, then where it was raised (our own errors carry their
// throw site; for others the place that caught it stands in).
void logError(const std::exception& error, std::source_location caughtAt = std::source_location::current());
void logError(std::exception_ptr error, std::source_location caughtAt = std::source_location::current());

// Replaces the sink; an empty sink restores standard output. Returns the previous sink.
LogSink setLogSink(LogSink sink);

QString describeLocation(const std::source_location& where);

}  // namespace nestbay
