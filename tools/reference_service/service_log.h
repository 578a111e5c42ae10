#pragma once

#include <QString>

#include <string_view>

namespace nestbay::service {

// One sink for everything the service says: standard output, one line each, flushed at once,
// so a test reading the pipe sees a line the moment it happens. Device identifiers are
// credentials: every line passes through scrubIdentifiers() before it is written.
void logLine(const QString& line);

// "1a2b3c4d..." for a device identifier; what the log shows in place of the whole id.
QString maskId(std::string_view id);
QString maskId(const QString& id);

// Replaces every UUID-shaped text in `line` by its masked form, except a request's own id
// (the value of a "requestGUID" key), which is no secret and helps to pair lines up.
QString scrubIdentifiers(const QString& line);

// Sends Qt's own warnings (TLS, sockets) through logLine() with a "qt: " prefix.
void installQtMessageHandler();

}  // namespace nestbay::service
