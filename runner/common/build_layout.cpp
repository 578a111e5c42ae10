/*
 * Keeps whole builds side by side in one folder, with a pointer to the one to start and a small
 * text file for the trial state. An update runs beginTrial, which writes the state and then moves
 * the pointer; confirm closes the trial, and rollBack marks the build failed and moves the pointer
 * back. State and pointer change in separate steps, so their order matters: settle compares the
 * two at the next start and finishes what was cut off. All state lives on disk, and each operation
 * reads it afresh.
 */
#include "build_layout.h"

#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace nestbay::builds {
namespace {

constexpr char kRunner[] = "nestbay_display";

// Forces a file's data, or a folder's entries, out to storage. Best effort: a path that cannot be
// opened is passed over, and on Windows nothing is done.
void syncPath(const fs::path& path, bool folder) {
#ifdef _WIN32
  (void)path;
  (void)folder;
#else
  const int fd = ::open(path.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
}

// Readers see the old text or the new one, never a part: the text goes to a side file that then
// takes the name by rename. error may be null.
bool writeAtomically(const fs::path& path, const std::string& text, std::string* error) {
  fs::path temporary = path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may fail to reach the disk only at this point.
    out.close();
    if (!out) {
      if (error)
        *error = "cannot write " + temporary.string();
      return false;
    }
  }
  // The data has to be stored before the rename; otherwise a power cut could leave the final name
  // on an empty file.
  syncPath(temporary, false);
  std::error_code failed;
  fs::rename(temporary, path, failed);
  if (failed) {
    if (error)
      *error = "cannot rename " + temporary.string() + ": " + failed.message();
    return false;
  }
  syncPath(path.parent_path(), true);
  return true;
}

// Reads at most 4096 bytes. A missing file gives an empty string, which the callers treat as no
// pointer or a default state.
std::string readSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string pointerText(Build build) { return std::string(kBuildsFolder) + "/" + std::to_string(build); }

// Accepts the link's text and the Windows pointer file alike: "builds\7" with a line end becomes
// "builds/7" and gives 7, while "builds/7/data" gives nothing because the rest must be a plain
// number.
std::optional<Build> buildOfPointerText(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\\')
      c = '/';
  }
  const std::string prefix = std::string(kBuildsFolder) + "/";
  if (text.rfind(prefix, 0) != 0) {
    return std::nullopt;
  }
  return parseBuild(text.substr(prefix.size()));
}

// Trial 7, previous 6, failed 5 and 4, highest 6 gives the lines trial=7, previous=6, failed=4,5
// and highest=6. The set is sorted, so equal states give equal text, which writeState relies on.
std::string stateText(const State& state) {
  std::ostringstream out;
  if (state.trial)
    out << "trial=" << *state.trial << "\n";
  if (state.previous)
    out << "previous=" << *state.previous << "\n";
  out << "failed=";
  bool first = true;
  for (const Build build : state.failed) {
    out << (first ? "" : ",") << build;
    first = false;
  }
  out << "\nhighest=" << state.highest << "\n";
  return out.str();
}

// Hard links where the file system allows, copies where not: the running build is only read.
bool linkTree(const fs::path& from, const fs::path& to, const std::set<std::string>& skip, std::string* error) {
  std::error_code failed;
  fs::create_directories(to, failed);
  for (const fs::directory_entry& entry : fs::directory_iterator(from, failed)) {
    const std::string name = entry.path().filename().string();
    // Names are skipped at the top level only; the recursive call passes an empty set.
    if (skip.count(name)) {
      continue;
    }
    const fs::path target = to / name;
    // Tested before is_directory, which follows links and would turn a link to a folder into a
    // full copy of it.
    if (entry.is_symlink()) {
      fs::copy_symlink(entry.path(), target, failed);
    } else if (entry.is_directory()) {
      if (!linkTree(entry.path(), target, {}, error)) {
        return false;
      }
      continue;
    } else {
      fs::create_hard_link(entry.path(), target, failed);
      if (failed) {
        // A refused hard link is no error yet; only the result of the copy counts.
        failed.clear();
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, failed);
      }
    }
    if (failed) {
      if (error)
        *error = "cannot copy " + entry.path().string() + ": " + failed.message();
      return false;
    }
  }
  // When from cannot be opened, the loop has no entries and the error shows up here.
  if (failed) {
    if (error)
      *error = "cannot read " + from.string() + ": " + failed.message();
    return false;
  }
  return true;
}

}  // namespace

// Eighteen digits always fit in 64 signed bits, so the sum below cannot overflow. Signs and spaces
// are refused, leading zeros are not: "007" gives 7.
std::optional<Build> parseBuild(const std::string& text) {
  if (text.empty() || text.size() > 18) {
    return std::nullopt;
  }
  Build build = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    build = build * 10 + (c - '0');
  }
  return build;
}

std::optional<Build> buildOfFolder(const fs::path& dir) {
  fs::path clean = dir;
  // "P/builds/7/" ends in an empty file name; its parent path is "P/builds/7", whose name is the
  // number.
  if (!clean.has_filename())
    clean = clean.parent_path();
  return parseBuild(clean.filename().string());
}

std::optional<fs::path> installRootOf(const fs::path& dir) {
  fs::path clean = dir;
  if (!clean.has_filename())
    clean = clean.parent_path();
  if (!buildOfFolder(clean) || clean.parent_path().filename() != kBuildsFolder) {
    return std::nullopt;
  }
  const fs::path root = clean.parent_path().parent_path();
  std::error_code failed;
  // Looks at the link itself, so a pointer whose build is gone still marks an install.
  if (!fs::exists(fs::symlink_status(root / kPointer, failed))) {
    return std::nullopt;
  }
  return root;
}

bool linkBuild(const fs::path& from, const fs::path& to, std::string* error) { return linkTree(from, to, {}, error); }

fs::path buildFolder(const fs::path& root, Build build) { return root / kBuildsFolder / std::to_string(build); }

// For build 8 this is ".8.new", which parseBuild refuses, so an unfinished folder is not taken for
// a build and removeOldBuilds deletes it.
fs::path newBuildFolder(const fs::path& root, Build build) {
  return root / kBuildsFolder / ("." + std::to_string(build) + ".new");
}

std::optional<Build> currentBuild(const fs::path& root) {
  std::error_code failed;
#ifdef _WIN32
  const std::optional<Build> build = buildOfPointerText(readSmallFile(root / kPointer));
#else
  // Reads the link's text instead of following it, since the number is in the name; whether the
  // folder exists is tested below.
  const fs::path target = fs::read_symlink(root / kPointer, failed);
  if (failed) {
    return std::nullopt;
  }
  const std::optional<Build> build = buildOfPointerText(target.generic_string());
#endif
  if (!build || !fs::is_directory(buildFolder(root, *build), failed)) {
    return std::nullopt;
  }
  return build;
}

bool switchPointer(const fs::path& root, Build build, std::string* error) {
#ifdef _WIN32
  return writeAtomically(root / kPointer, pointerText(build) + "\n", error);
#else
  const fs::path temporary = root / (std::string(kPointer) + ".new");
  std::error_code failed;
  // A side link left by a cut-off would make creating the new one fail.
  fs::remove(temporary, failed);
  fs::create_directory_symlink(pointerText(build), temporary, failed);
  if (!failed) {
    // Rename replaces the link itself, not the folder it names, so the pointer is there at every
    // moment.
    fs::rename(temporary, root / kPointer, failed);
  }
  if (failed) {
    if (error)
      *error =
          "cannot point " + (root / kPointer).string() + " at build " + std::to_string(build) + ": " + failed.message();
    return false;
  }
  syncPath(root, true);
  return true;
#endif
}

// Tolerant by design of the loop: lines without "=" and unknown keys are passed over, a missing
// file gives the default state, and "failed=4,x,5" gives 4 and 5.
State readState(const fs::path& root) {
  State state;
  std::istringstream in(readSmallFile(root / kStateFile));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "trial") {
      state.trial = parseBuild(value);
    } else if (key == "previous") {
      state.previous = parseBuild(value);
    } else if (key == "highest") {
      state.highest = parseBuild(value).value_or(0);
    } else if (key == "failed") {
      std::istringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) {
        if (const std::optional<Build> build = parseBuild(item)) {
          state.failed.insert(*build);
        }
      }
    }
  }
  return state;
}

bool writeState(const fs::path& root, const State& state, std::string* error) {
  const std::string text = stateText(state);
  if (readSmallFile(root / kStateFile) == text) {
    return true;
  }
  return writeAtomically(root / kStateFile, text, error);
}

bool isBuildTree(const fs::path& dir) {
  std::error_code failed;
  fs::path clean = dir;
  if (!clean.has_filename())
    clean = clean.parent_path();
  return fs::exists(clean.parent_path() / "CMakeCache.txt", failed);
}

// Turns dir itself into the install root. The copy is built under a side name, renamed, and only
// then pointed at, so a second run skips the steps already done and repeats the one cut off.
bool migrateSingleFolder(const fs::path& dir, Build build, const Log& log) {
  std::error_code failed;
  std::string error;
  const fs::path target = buildFolder(dir, build);
  if (!currentBuild(dir)) {
    if (!fs::is_directory(target, failed)) {
      const fs::path building = newBuildFolder(dir, build);
      fs::remove_all(building, failed);
      // The builds folder is skipped because the copy is being made inside it; the other names
      // belong to the install, not to a build.
      if (!linkTree(dir, building, {kBuildsFolder, kPointer, kStateFile, "update", "current.new"}, &error)) {
        log("Self-update: cannot move the program into " + target.string() + ": " + error);
        fs::remove_all(building, failed);
        return false;
      }
      syncPath(building, true);
      fs::rename(building, target, failed);
      if (failed) {
        log("Self-update: cannot name " + target.string() + ": " + failed.message());
        return false;
      }
      syncPath(target.parent_path(), true);
    }
    if (!switchPointer(dir, build, &error)) {
      log("Self-update: " + error);
      return false;
    }
    State state = readState(dir);
    state.highest = std::max(state.highest, build);
    writeState(dir, state, nullptr);
    log("Self-update: the program folder now holds build " + std::to_string(build) + " in " + target.string());
  }
#ifndef _WIN32
  // What started the single-folder program still starts it, now through the pointer.
  const fs::path runner = dir / kRunner;
  // Still the real program file on the first run. The rename swaps it for the relative link
  // current/nestbay_display in one step, so the name never goes missing.
  if (!fs::is_symlink(fs::symlink_status(runner, failed))) {
    const fs::path link = dir / (std::string(kRunner) + ".new");
    fs::remove(link, failed);
    fs::create_symlink(fs::path(kPointer) / kRunner, link, failed);
    if (!failed)
      fs::rename(link, runner, failed);
    if (failed) {
      log("Self-update: cannot link " + runner.string() + ": " + failed.message());
      return false;
    }
  }
  // Removed last, when pointer and link already work. The build keeps its own hard links or copies
  // of data and lib, so only the old names go.
  for (const char* leftover : {"data", "lib", "update"}) {
    fs::remove_all(dir / leftover, failed);
  }
#endif
  return true;
}

bool beginTrial(const fs::path& root, Build build, const Log& log) {
  std::string error;
  State state = readState(root);
  if (state.failed.count(build)) {
    log("Self-update: build " + std::to_string(build) + " failed its trial here; it is not started again");
    return false;
  }
  std::error_code failed;
  if (!fs::is_directory(buildFolder(root, build), failed)) {
    log("Self-update: there is no build " + std::to_string(build) + " to switch to");
    return false;
  }
  const std::optional<Build> running = currentBuild(root);
  // Already current: succeeds without opening a trial.
  if (running == build) {
    return true;
  }
  // The state first: a cut-off before the pointer moved leaves a trial that never began, which a
  // start recognises because the pointer does not name it.
  state.trial = build;
  // Empty when the pointer named no build; rollBack then has nothing to go back to.
  state.previous = running;
  if (!writeState(root, state, &error) || !switchPointer(root, build, &error)) {
    log("Self-update: " + error);
    return false;
  }
  log("Self-update: build " + std::to_string(build) + " is on trial");
  return true;
}

bool confirm(const fs::path& root, Build build, const Log& log) {
  State state = readState(root);
  if (state.trial != build) {
    return false;
  }
  // Only the trial is cleared. previous stays, so removeOldBuilds goes on keeping that build.
  state.trial.reset();
  state.highest = std::max(state.highest, build);
  std::string error;
  if (!writeState(root, state, &error)) {
    log("Self-update: " + error);
    return false;
  }
  log("Self-update: build " + std::to_string(build) + " passed its trial");
  return true;
}

// With 7 on trial after 6: 7 is stored as failed while still on trial, the pointer goes to 6, then
// the trial is cleared. Without a build to go back to, the trial stays open and marked failed.
bool rollBack(const fs::path& root, const std::string& why, const Log& log) {
  State state = readState(root);
  const std::optional<Build> trial = state.trial;
  if (!trial) {
    return false;
  }
  std::error_code failed;
  std::string error;
  // Marked failed before the pointer moves and the trial is closed after: a cut-off anywhere in
  // between is finished by the next start (settle), and the failed build is never forgotten.
  state.failed.insert(*trial);
  if (!writeState(root, state, &error)) {
    log("Self-update: " + error);
    return false;
  }
  const std::optional<Build> back = state.previous;
  if (!back || !fs::is_directory(buildFolder(root, *back), failed)) {
    log("Self-update: build " + std::to_string(*trial) + " failed its trial (" + why +
        ") and there is no build to go back to");
    return false;
  }
  state.trial.reset();
  if (!switchPointer(root, *back, &error) || !writeState(root, state, &error)) {
    log("Self-update: " + error);
    return false;
  }
  log("Self-update: build " + std::to_string(*trial) + " failed its trial (" + why + "); back to build " +
      std::to_string(*back));
  return true;
}

void settle(const fs::path& root, const Log& log) {
  State state = readState(root);
  if (!state.trial) {
    return;
  }
  // Covers both cut-offs: with trial 7 and the pointer at 6, the trial is dropped. If the pointer
  // still names 7 and 7 is marked failed, the roll-back runs again.
  if (currentBuild(root) != state.trial) {
    // The switch was cut off before the pointer moved, or a roll-back after it moved back.
    state.trial.reset();
    writeState(root, state, nullptr);
  } else if (state.failed.count(*state.trial)) {
    rollBack(root, "a roll-back was cut off", log);
  }
}

void removeOldBuilds(const fs::path& root, const Log& log) {
  const std::optional<Build> current = currentBuild(root);
  // Without a current build there is nothing to measure age against, so nothing is removed.
  if (!current) {
    return;
  }
  const State state = readState(root);
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / kBuildsFolder, failed)) {
    const std::optional<Build> build = buildOfFolder(entry.path());
    // With current 7 and previous 6, builds 6 and 7 stay, and so does 8 unless it failed; 5 and
    // ".8.new" go. An empty previous or trial equals no build.
    const bool keep = build && (*build == *current || *build == state.previous || *build == state.trial ||
                                (*build > *current && !state.failed.count(*build)));
    if (keep) {
      continue;
    }
    std::error_code removing;
    fs::remove_all(entry.path(), removing);
    if (removing) {
      log("Self-update: cannot remove " + entry.path().string() + ": " + removing.message());
    }
  }
}

}  // namespace nestbay::builds
