// The program folder as an install: whole builds side by side and a pointer to the one to start.
//
//   P/builds/<n>/       one whole build (nestbay_display, data/, lib/), never written to once named
//   P/builds/.<n>.new/  a build being put together by an update; ignored and removed by a start
//   P/current           the build to start: a relative symlink "builds/<n>" replaced by rename
//                       (on Windows a small file holding "builds/<n>", replaced the same way)
//   P/update-state      what the trial needs: the build on trial, the one before it, the builds
//                       that failed their trial and the highest build ever kept
//
// Every change is one atomic rename, so a start after a power cut finds the old pointer or the new
// one, and the state that goes with it. Plain C++ without Qt: the runners call it before anything
// else is loaded, the self-update plug-in when it switches or confirms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace nestbay::builds {

namespace fs = std::filesystem;
using Build = std::int64_t;
using Log = std::function<void(const std::string&)>;

inline constexpr char kBuildsFolder[] = "builds";
inline constexpr char kPointer[] = "current";
inline constexpr char kStateFile[] = "update-state";

struct State {
  std::optional<Build> trial;     // switched to, not yet confirmed
  std::optional<Build> previous;  // what the trial rolls back to
  std::set<Build> failed;         // failed their trial here; never switched to again by an update
  Build highest = 0;              // the highest build ever confirmed here
  bool operator==(const State&) const = default;
};

// "4" -> 4; nothing for anything that is not a plain build number.
std::optional<Build> parseBuild(const std::string& text);

// P when dir is P/builds/<n> and P has a pointer; nothing otherwise.
std::optional<fs::path> installRootOf(const fs::path& dir);
// n when dir is named as a build (its folder name is the build number).
std::optional<Build> buildOfFolder(const fs::path& dir);

fs::path buildFolder(const fs::path& root, Build build);
// A build being put together: not a build until renamed to buildFolder.
fs::path newBuildFolder(const fs::path& root, Build build);

// Fills a new build's folder with the running build's files, as hard links where the file system
// allows (the running build is only read; an update replaces a changed file by rename).
bool linkBuild(const fs::path& from, const fs::path& to, std::string* error);

// The build the pointer names, when it names a folder that exists.
std::optional<Build> currentBuild(const fs::path& root);
// Points the pointer at builds/<n> with one rename.
bool switchPointer(const fs::path& root, Build build, std::string* error);

State readState(const fs::path& root);
// Written only when the text changes (the panel's storage is flash), atomically.
bool writeState(const fs::path& root, const State& state, std::string* error);

// A developer's build tree: the folder's parent holds CMake's cache. It runs in place and is
// never turned into an install.
bool isBuildTree(const fs::path& dir);
// A single-folder install (the runner with data/app.so beside it) becomes builds/<n> and a
// pointer; the folder keeps a link "nestbay_display" to current/nestbay_display so what started
// it before still starts it. Safe to run again after a cut-off.
bool migrateSingleFolder(const fs::path& dir, Build build, const Log& log);

// The update: builds/<n> is whole and verified; it goes on trial (the running build becomes the
// one it rolls back to) and the pointer names it. Refused for a build that failed its trial.
bool beginTrial(const fs::path& root, Build build, const Log& log);
// The build on trial showed that it works; nothing when it is not the one on trial.
bool confirm(const fs::path& root, Build build, const Log& log);
// The build on trial failed: it is marked failed and the pointer goes back to the previous build.
// False when there is nothing to go back to.
bool rollBack(const fs::path& root, const std::string& why, const Log& log);

// Finishes what a cut-off left between the state and the pointer: a trial whose switch never
// happened is dropped, a roll-back that began is completed.
void settle(const fs::path& root, const Log& log);

// Removes what a start does not need: unfinished new builds, builds that failed their trial, and
// builds older than the current one other than the one before it.
void removeOldBuilds(const fs::path& root, const Log& log);

}  // namespace nestbay::builds
