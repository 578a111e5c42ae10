// The install's builds, pointer and trial, and the supervisor's decisions, on a temporary folder
// with a scripted child: the trial's 120 s pass in the script, not on a clock.
#include "build_layout.h"
#include "supervisor.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <random>

namespace nestbay::builds {
namespace {

// Each test lays out numbered build folders in a temporary directory, sets the pointer and the
// saved state, runs one operation and reads the result back from disk. The supervisor's tests hand
// it a scripted child instead of real processes: start takes the next step of the script, and wait
// lets that step act and then reports its end, or that the limit passed first. Order counts in the
// setup: the builds come first, then the pointer, then the state or the trial.
class Folder {
 public:
  Folder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("nestbay-layout-" + std::to_string(seed()));
    fs::create_directories(path_);
  }
  // The loops below declare a Folder inside the body, so the pointer and state of one case are
  // gone before the next begins.
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes only data/app.so. There is no program file, because the scripted child never runs
// anything and only notes the path it was given.
void addBuild(const fs::path& root, Build build) {
  fs::create_directories(buildFolder(root, build) / "data");
  std::ofstream(buildFolder(root, build) / "data" / "app.so") << "app " << build;
}

// Lets a case spell out a whole state in one expression. What it leaves out is expected to be
// empty, or 0 for the highest build.
State stateOf(std::optional<Build> trial, std::optional<Build> previous, std::set<Build> failed = {},
              Build highest = 0) {
  State state;
  state.trial = trial;
  state.previous = previous;
  state.failed = std::move(failed);
  state.highest = highest;
  return state;
}

// Plays the child: each start takes the next step of the script.
class ScriptedProcesses : public Processes {
 public:
  struct Step {
    bool startable = true;
    std::chrono::milliseconds runs{0};  // how long it runs before it ends
    Exit exit;
    std::function<void()> whileRunning;  // e.g. the app confirming its start
  };

  std::deque<Step> script;
  std::vector<std::string> started;

  // The program's parent folder is named after its build, so a roll-back shows up in started as 4,
  // then 3. A step is used up even when it is not startable, and front() on an empty script is
  // undefined, so the script needs one step for every start.
  bool start(const fs::path& program) override {
    started.push_back(program.parent_path().filename().string());
    current_ = script.front();
    script.pop_front();
    return current_.startable;
  }
  // Compares durations instead of waiting. With a limit of 120 s, a step of 3 minutes returns
  // nullopt and keeps 60 s; a further wait without a limit then returns its exit. A run exactly as
  // long as the limit counts as ended.
  std::optional<Exit> wait(std::optional<std::chrono::milliseconds> limit) override {
    if (current_.whileRunning) {
      current_.whileRunning();
      // Cleared after the call, since wait can be called several times for one start and the app
      // must confirm only once.
      current_.whileRunning = nullptr;
    }
    if (limit && current_.runs > *limit) {
      current_.runs -= *limit;
      return std::nullopt;
    }
    return current_.exit;
  }

 private:
  Step current_;
};

// Every case starts alike: the pointer on 3, then build 4 put on trial. A state with 4 among the
// failed builds means it was rolled back; one with 4 as the highest means it was kept.
TEST(Supervisor, DecidesOnATrialBuildByHowItEnds) {
  using Step = ScriptedProcesses::Step;
  using Exit = Processes::Exit;
  const auto minutes = [](int n) { return std::chrono::milliseconds(n * 60000); };
  struct Case {
    const char* name;
    std::function<std::deque<Step>(const fs::path& root)> script;
    std::vector<std::string> started;
    int exitCode;
    Build pointer;
    State state;
  };
  const Exit fine{false, 0};
  const Case cases[] = {
      {"cannot load its app: rolled back, the old build runs",
       [&](const fs::path&) {
         // Two steps, because the roll-back starts the old build within the same supervise call.
         // The code returned is the old build's 0, not the trial's 1.
         return std::deque<Step>{{true, {}, {false, 1}, {}}, {true, minutes(600), fine, {}}};
       },
       {"4", "3"},
       0,
       3,
       stateOf(std::nullopt, 3, {4})},
      {"crashes: rolled back",
       [&](const fs::path&) {
         // The crash comes after 1 minute, inside the trial. The 2 that supervise returns is the
         // ordinary exit code of build 3, passed on.
         return std::deque<Step>{{true, minutes(1), {true, 11}, {}}, {true, {}, {false, 2}, {}}};
       },
       {"4", "3"},
       2,
       3,
       stateOf(std::nullopt, 3, {4})},
      {"cannot be started: rolled back",
       [&](const fs::path&) {
         // The clean exit in the first step must not count, as that build never ran: 4 still ends
         // up among the failed ones.
         return std::deque<Step>{{false, {}, fine, {}}, {true, {}, fine, {}}};
       },
       {"4", "3"},
       0,
       3,
       stateOf(std::nullopt, 3, {4})},
      {"confirmed by the app, then crashes: kept",
       [&](const fs::path& root) {
         // The confirmation runs inside wait, before the crash is reported, so build 4 is already
         // accepted and no other build is started. The crash comes back as 1, not as its 6. The
         // root is captured by copy because the step runs after this function has returned.
         return std::deque<Step>{
             {true, minutes(1), {true, 6}, [root] { confirm(root, 4, [](const std::string&) {}); }}};
       },
       {"4"},
       1,
       4,
       stateOf(std::nullopt, 3, {}, 4)},
      {"runs past the trial time, then ends badly: kept",
       [&](const fs::path&) {
         // 180 s outlasts the 120 s trial, so the bad end comes too late to undo the build.
         return std::deque<Step>{{true, minutes(3), {false, 1}, {}}};
       },
       {"4"},
       1,
       4,
       stateOf(std::nullopt, 3, {}, 4)},
      {"asks for a restart on trial: started again, still on trial until it confirms",
       [&](const fs::path& root) {
         return std::deque<Step>{{true, {}, {false, kRestartExitCode}, {}},
                                 {true, {}, fine, [root] { confirm(root, 4, [](const std::string&) {}); }}};
       },
       {"4", "4"},
       0,
       4,
       stateOf(std::nullopt, 3, {}, 4)},
      {"closed normally before confirming: no verdict yet",
       [&](const fs::path&) {
         // The trial entry and the pointer both stay on 4, leaving the question open for a later
         // start.
         return std::deque<Step>{{true, {}, fine, {}}};
       },
       {"4"},
       0,
       4,
       stateOf(4, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const fs::path& root = folder.path();
    addBuild(root, 3);
    addBuild(root, 4);
    ASSERT_TRUE(switchPointer(root, 3, nullptr));
    std::vector<std::string> log;
    ASSERT_TRUE(beginTrial(root, 4, [&](const std::string& line) { log.push_back(line); }));
    EXPECT_EQ(log, std::vector<std::string>{"Self-update: build 4 is on trial"});

    ScriptedProcesses processes;
    processes.script = c.script(root);
    EXPECT_EQ(supervise(root, "nestbay_display", processes, [](const std::string&) {}), c.exitCode);
    EXPECT_EQ(processes.started, c.started);
    EXPECT_EQ(currentBuild(root), c.pointer);
    EXPECT_EQ(readState(root), c.state);
    // A step left over would mean that fewer builds were started than the case plans.
    EXPECT_TRUE(processes.script.empty());
  }
}

// With no trial to judge, a crash brings no log line and no second start; the script has just one
// step.
TEST(Supervisor, ABuildNotOnTrialEndsAsItEnds) {
  Folder folder;
  addBuild(folder.path(), 3);
  ASSERT_TRUE(switchPointer(folder.path(), 3, nullptr));
  ScriptedProcesses processes;
  processes.script = {{true, std::chrono::milliseconds(10), {true, 9}, {}}};
  std::vector<std::string> log;
  EXPECT_EQ(
      supervise(folder.path(), "nestbay_display", processes, [&](const std::string& line) { log.push_back(line); }), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(currentBuild(folder.path()), 3);
}

TEST(BuildLayout, AStartFinishesWhatACutOffLeftBetweenStateAndPointer) {
  struct Case {
    const char* name;
    State before;
    Build pointer;
    State after;
    Build pointerAfter;
  };
  // Trial 4 with the pointer on 3 and nothing failed never really began, so the trial is dropped
  // without blaming build 4. When 4 is both on trial and failed, the roll-back is completed: the
  // pointer goes to the previous build 3, or stays if it is there already.
  const Case cases[] = {
      {"switch cut off before the pointer moved", stateOf(4, 3), 3, stateOf(std::nullopt, 3), 3},
      {"roll-back cut off before the pointer moved back", stateOf(4, 3, {4}), 4, stateOf(std::nullopt, 3, {4}), 3},
      {"roll-back cut off after the pointer moved back", stateOf(4, 3, {4}), 3, stateOf(std::nullopt, 3, {4}), 3},
      {"a trial under way stays", stateOf(4, 3), 4, stateOf(4, 3), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    addBuild(folder.path(), 3);
    addBuild(folder.path(), 4);
    ASSERT_TRUE(switchPointer(folder.path(), c.pointer, nullptr));
    ASSERT_TRUE(writeState(folder.path(), c.before, nullptr));
    settle(folder.path(), [](const std::string&) {});
    EXPECT_EQ(readState(folder.path()), c.after);
    EXPECT_EQ(currentBuild(folder.path()), c.pointerAfter);
  }
}

TEST(BuildLayout, AFailedBuildIsNotSwitchedToAgainAndOldBuildsGo) {
  Folder folder;
  const fs::path& root = folder.path();
  for (const Build build : {1, 2, 3, 5}) {
    addBuild(root, build);
  }
  fs::create_directories(newBuildFolder(root, 6));
  ASSERT_TRUE(switchPointer(root, 3, nullptr));
  ASSERT_TRUE(writeState(root, stateOf(std::nullopt, 2, {5}), nullptr));
  std::vector<std::string> log;
  EXPECT_FALSE(beginTrial(root, 5, [&](const std::string& line) { log.push_back(line); }));
  EXPECT_EQ(log, std::vector<std::string>{"Self-update: build 5 failed its trial here; it is not started again"});
  EXPECT_EQ(currentBuild(root), 3);

  removeOldBuilds(root, [](const std::string&) {});
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / kBuildsFolder)) {
    left.insert(entry.path().filename().string());
  }
  // Build 3 is the pointer's and 2 is the previous one, so both stay. Build 1 is neither, 5 has
  // failed, and the folder of the new build 6 goes as well.
  EXPECT_EQ(left, (std::set<std::string>{"2", "3"}));
}

TEST(BuildLayout, TheStateIsWrittenOnlyWhenItChangesAndReadBackWhole) {
  Folder folder;
  const State state = stateOf(7, 6, {4, 5}, 6);
  ASSERT_TRUE(writeState(folder.path(), state, nullptr));
  const auto written = fs::last_write_time(folder.path() / kStateFile);
  const auto inode = fs::hard_link_count(folder.path() / kStateFile);
  // Moving the time back an hour makes a rewrite visible without waiting: writing the file again
  // would bring its time back to now.
  fs::last_write_time(folder.path() / kStateFile, written - std::chrono::hours(1));
  ASSERT_TRUE(writeState(folder.path(), state, nullptr));
  EXPECT_EQ(fs::last_write_time(folder.path() / kStateFile), written - std::chrono::hours(1));
  EXPECT_EQ(fs::hard_link_count(folder.path() / kStateFile), inode);
  EXPECT_EQ(readState(folder.path()), state);
  // A state file that is not ours reads as no state; it never stops a start.
  std::ofstream(folder.path() / kStateFile) << "\x01garbage\ntrial=x\nfailed=,,9,\n";
  // What can be read is still taken: x is no build number, so there is no trial, while the empty
  // pieces around 9 are skipped and 9 itself is kept.
  EXPECT_EQ(readState(folder.path()), stateOf(std::nullopt, std::nullopt, {9}));
}

}  // namespace
}  // namespace nestbay::builds
