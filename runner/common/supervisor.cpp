/*
 * Keeps the install's current build running as a child process and decides from how it ends
 * whether to start again, roll back or stop. Each pass settles the state before removing old
 * builds, then reads the pointer anew, so an update or a roll-back takes effect at the next start.
 */
#include "supervisor.h"

namespace nestbay::builds {

std::string describe(const Processes::Exit& exit) {
  return exit.crashed ? "it ended by signal " + std::to_string(exit.code)
                      : "it ended with exit code " + std::to_string(exit.code);
}

int supervise(const fs::path& root, const fs::path& runnerName, Processes& processes, const Log& log) {
  for (;;) {
    settle(root, log);
    removeOldBuilds(root, log);
    const std::optional<Build> build = currentBuild(root);
    if (!build) {
      log("Self-update: " + (root / kPointer).string() + " names no build");
      return 1;
    }
    const bool onTrial = readState(root).trial == build;
    if (!processes.start(buildFolder(root, *build) / runnerName)) {
      if (onTrial && rollBack(root, "it could not be started", log)) {
        continue;
      }
      log("Self-update: build " + std::to_string(*build) + " could not be started");
      return 1;
    }
    std::optional<Processes::Exit> exit;
    if (onTrial) {
      exit = processes.wait(std::chrono::duration_cast<std::chrono::milliseconds>(kTrialTime));
      if (!exit) {
        // Up for the whole trial without ending: kept even when the service is out of reach.
        confirm(root, *build, log);
        exit = processes.wait(std::nullopt);
      }
    } else {
      exit = processes.wait(std::nullopt);
    }
    if (!exit) {
      return 1;
    }
    // Tested before the trial: a restart request is no failure, and a build still on trial gets
    // the whole trial time again.
    if (!exit->crashed && exit->code == kRestartExitCode) {
      continue;
    }
    // Read afresh, because the trial may have been confirmed while the child ran.
    const bool stillOnTrial = readState(root).trial == build;
    if (stillOnTrial && (exit->crashed || exit->code != 0) && rollBack(root, describe(*exit), log)) {
      continue;
    }
    return exit->crashed ? 1 : exit->code;
  }
}

}  // namespace nestbay::builds
