// The self-update plug-in's side of the install: which build runs, switching to a new one and
// confirming a start, on the layout of runner/common/build_layout.h.
#pragma once

#include <QString>

#include <functional>

namespace nestbay::installer {

using Log = std::function<void(const QString&)>;

// The installed build: the folder's name in an install (P/builds/<n>); in a folder that runs in
// place its "data/build_number" when it holds a number, else the product version's part after
// "+"; empty when none.
QString installedBuildNumber(const QString& programDir, const QString& productVersion);

// Puts build <build> of the install that programDir belongs to on trial and points the pointer
// at it; false (logged) when programDir is not in an install or the build cannot be switched to.
bool switchTo(const QString& programDir, qint64 build, const Log& log);

// The running build has connected and shown its first screen: it is kept. False when it was not
// on trial.
bool confirmStart(const QString& programDir, const Log& log);

}  // namespace nestbay::installer
