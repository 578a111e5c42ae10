// Puts a downloaded update in place of the installed program files.
//
// The app stages every changed file under the program folder's "update" folder and, only when the
// last one verified, writes "update/.complete.json" ({"build":N,"files":[{"path","calculatedHash",
// "length"}]}). Installing checks the set again, turns that record into the journal
// "update/.installing.json" with one rename, then renames each staged file over its installed one.
// Each rename replaces a file whole, and an install the journal shows as begun is finished before
// the program loads anything, so the program only ever runs the old set or the new one.
#pragma once

#include <QString>

#include <functional>

namespace nestbay::installer {

using Log = std::function<void(const QString&)>;

enum class Outcome {
  Nothing,    // no complete set was staged
  Installed,  // the staged set is in place
  Rejected,   // the staged set did not verify; it was removed and nothing changed
};

Outcome installStagedUpdate(const QString& programDir, const Log& log);

// Completes an install that was cut off; true when there was one and it is now complete.
bool finishInterruptedInstall(const QString& programDir, const Log& log);

// The installed build: the program folder's "data/build_number" when it holds a number (an update
// replaces it with the files), else the product version's part after "+"; empty when neither.
QString installedBuildNumber(const QString& programDir, const QString& productVersion);

}  // namespace nestbay::installer
