// The engine's life: creation, the view controller, the app entry, the registrar, the first frame.
#include "support.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstring>

namespace nbtest {
namespace {

// Drives the engine through its C functions, from a project record to the first frame of its
// window. Creating an engine does not make it run; creating a view controller for it does, and the
// app's entry follows on a later turn of the event loop. The tests therefore pump the loop until
// the shared test app record, or a callback's own notes, show what they wait for. That record
// outlives a single test, so tests that create the controller themselves and look at entry calls
// reset it first.
TEST(EngineCreate, SetsApplicationNameAndVersion) {
  Project project;
  project.version = "7.1.0+42";
  NbProjectRecord record = project.record();
  NbEngineRef engine = nb_engine_create(&record);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(QCoreApplication::applicationName(), "nestbay_display");
  EXPECT_EQ(QCoreApplication::applicationVersion(), "7.1.0+42");
  EXPECT_FALSE(nb_engine_is_running(engine));
  EXPECT_TRUE(nb_engine_destroy(engine));
}

TEST(EngineCreate, RefusesBadRecords) {
  NbProjectRecord too_small{};
  // One pointer short of the full size, so the record must be refused for its size alone.
  too_small.struct_size = sizeof(NbProjectRecord) - sizeof(const char*);
  NbProjectRecord missing_argv{};
  missing_argv.struct_size = sizeof(NbProjectRecord);
  // Announces two arguments while entry_argv is still null from the {} above.
  missing_argv.entry_argc = 2;
  const char* with_null[] = {"a", nullptr};
  NbProjectRecord null_argument{};
  null_argument.struct_size = sizeof(NbProjectRecord);
  // The array is there but its second entry is null, so checking the array pointer alone would not
  // be enough.
  null_argument.entry_argc = 2;
  null_argument.entry_argv = with_null;

  // The list type is spelled out because nullptr and the record pointers have different types,
  // from which the loop could not deduce one.
  for (const NbProjectRecord* record :
       std::initializer_list<const NbProjectRecord*>{nullptr, &too_small, &missing_argv, &null_argument}) {
    // Captured anew for each record, so the log line of one cannot satisfy the check of another.
    testing::internal::CaptureStderr();
    EXPECT_EQ(nb_engine_create(record), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  }
}

// No view controller has been created, so the engine is not running yet and the plug-in gets null
// with a hint instead of a registrar.
TEST(EngineRegistrar, RefusedBeforeTheEngineRuns) {
  Project project;
  NbProjectRecord record = project.record();
  NbEngineRef engine = nb_engine_create(&record);
  ASSERT_NE(engine, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nb_engine_get_plugin_registrar(engine, "SelfUpdatePlugin"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
  nb_engine_destroy(engine);
}

struct ControllerFailure {
  const char* name;
  std::string library;  // relative to a scratch folder unless absolute
  std::string entry;
  std::string file_content;  // written to the library path when not empty
};

// In all three cases the engine itself is created without complaint; the unusable library or entry
// only shows when the view controller is asked for.
TEST(ViewController, FailsWithoutAUsableAppLibrary) {
  const ControllerFailure cases[] = {
      {"missing library", "data/app.so", "", ""},
      {"not a library", "data/app.so", "", "plain text, not an ELF file"},
      {"missing entry", NB_TEST_APP_PATH, "no_such_entry", ""},
  };
  for (const ControllerFailure& failure : cases) {
    SCOPED_TRACE(failure.name);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    Project project;
    // The test app's path is used as it is when absolute. A relative one is put into this case's
    // own scratch folder, where nothing exists but what the case writes.
    project.library = QDir::isAbsolutePath(QString::fromStdString(failure.library))
                          ? failure.library
                          : scratch.filePath(QString::fromStdString(failure.library)).toStdString();
    project.entry = failure.entry;
    if (!failure.file_content.empty()) {
      ASSERT_TRUE(QDir(scratch.path()).mkpath("data"));
      // The file closes at the end of this block, so its text is on disk before the engine tries
      // to load it.
      QFile file(QString::fromStdString(project.library));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(failure.file_content.c_str());
    }
    NbProjectRecord record = project.record();
    NbEngineRef engine = nb_engine_create(&record);
    ASSERT_NE(engine, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nb_view_controller_create(1280, 720, engine), nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Failed to create view controller.\n"), std::string::npos) << errors;
  }
}

TEST(ViewController, RelativeLibraryPathIsTakenFromTheProgramFolder) {
  // The test binary's folder has no data/app.so, whatever the working directory holds.
  Project project;
  project.library = "data/app.so";
  NbProjectRecord record = project.record();
  NbEngineRef engine = nb_engine_create(&record);
  ASSERT_NE(engine, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nb_view_controller_create(1280, 720, engine), nullptr);
  const std::string errors = testing::internal::GetCapturedStderr();
  // The error has to name the full path, which proves where the library was looked for and not
  // merely that it was missing.
  const std::string expected = QDir(QCoreApplication::applicationDirPath()).filePath("data/app.so").toStdString();
  EXPECT_NE(errors.find(expected), std::string::npos) << errors;
}

class AppEntry : public RunningEngine {};

TEST_F(AppEntry, RunsOnALaterTurnWithTheCopiedProject) {
  resetTestApp();
  // The record's strings are changed after creation: the engine must have its own copies.
  Project project;
  project.args = {"--alpha", "two words", "ünï"};
  project.assets = "data/assets";
  NbProjectRecord record = project.record();
  // Taken before the strings are overwritten, as project.args holds nothing but x afterwards.
  std::vector<std::string> original_args = project.args;
  NbEngineRef engine = nb_engine_create(&record);
  ASSERT_NE(engine, nullptr);
  // Overwrites the characters in place rather than assigning new strings, so an engine that had
  // kept the record's pointers would see the x's.
  for (std::string& arg : project.args) {
    std::fill(arg.begin(), arg.end(), 'x');
  }
  std::fill(project.assets.begin(), project.assets.end(), 'x');

  controller_ = nb_view_controller_create(640, 360, engine);
  ASSERT_NE(controller_, nullptr);
  EXPECT_TRUE(nb_engine_is_running(engine));
  EXPECT_EQ(testAppRecord().entry_calls, 0) << "the entry ran inside nb_view_controller_create";

  ASSERT_TRUE(pumpUntil([] { return testAppRecord().entry_calls == 1; }));
  const NbTestAppRecord& seen = testAppRecord();
  EXPECT_EQ(seen.args, original_args);
  EXPECT_EQ(seen.engine, engine);
  EXPECT_EQ(seen.messenger, nb_engine_get_messenger(engine));
  EXPECT_EQ(seen.view, nb_view_controller_get_view(controller_));
  EXPECT_TRUE(seen.engine_running_at_entry);
  // A relative assets path is joined to the program's folder before the app sees it.
  EXPECT_EQ(seen.assets_path, QDir(QCoreApplication::applicationDirPath()).filePath("data/assets").toStdString());

  auto* view_window = window();
  ASSERT_NE(view_window, nullptr);
  // Creating the controller gives the window its size but leaves it hidden; showing it is a
  // separate step.
  EXPECT_FALSE(view_window->isVisible());
  EXPECT_EQ(view_window->size(), QSize(640, 360));

  // More turns of the loop must not run the entry a second time.
  pump();
  EXPECT_EQ(testAppRecord().entry_calls, 1);
}

TEST_F(AppEntry, RegistrarGivesTheMessengerViewAndArguments) {
  Project project;
  project.args = {"one", "two"};
  start(project, false);
  NbPluginRegistrarRef registrar = nb_engine_get_plugin_registrar(engine(), "SomePlugin");
  ASSERT_NE(registrar, nullptr);
  EXPECT_EQ(nb_plugin_registrar_get_messenger(registrar), messenger());
  EXPECT_EQ(nb_plugin_registrar_get_view(registrar), nb_view_controller_get_view(controller_));
  // Starts at a count that no real list has, so a call that failed to fill it in would be noticed.
  int argc = -1;
  const char* const* argv = nb_plugin_registrar_get_arguments(registrar, &argc);
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "one");
  EXPECT_STREQ(argv[1], "two");
  // The list ends with a null after its last argument, as the argv of main does, so it can be
  // walked without the count.
  EXPECT_EQ(argv[2], nullptr);
}

TEST_F(AppEntry, ViewShowKeepsAWindowAlreadyPlaced) {
  start();
  nb_view_show(nb_view_controller_get_view(controller_));
  ASSERT_TRUE(pumpUntil([&] { return window()->isExposed(); }));
  EXPECT_EQ(window()->windowStates(), Qt::WindowNoState);

  window()->showFullScreen();
  // The window is already up and full screen, and a second show must not put it back to its normal
  // state.
  nb_view_show(nb_view_controller_get_view(controller_));
  EXPECT_TRUE(window()->windowStates().testFlag(Qt::WindowFullScreen));
}

class NextFrame : public RunningEngine {
 protected:
  // What was true at the moment of the call, so a test can check the order of events and not only
  // that the call came. The frames and window pointers are optional: left null, they give -1 and
  // false.
  struct Calls {
    int count = 0;
    int entry_calls_then = -1;
    bool visible_then = false;
    int frames_then = -1;
    int* frames = nullptr;
    QQuickWindow* window = nullptr;
  };
  // Static, because the C interface takes a plain function and a user_data pointer. The Calls
  // object sits on the test's stack and has to be there until the callback has fired.
  static void record(void* user_data) {
    auto* calls = static_cast<Calls*>(user_data);
    ++calls->count;
    calls->entry_calls_then = testAppRecord().entry_calls;
    calls->visible_then = calls->window && calls->window->isVisible();
    calls->frames_then = calls->frames ? *calls->frames : -1;
  }
};

TEST_F(NextFrame, HiddenWindowFiresOnceAfterTheEntry) {
  resetTestApp();
  Project project;
  NbProjectRecord record = project.record();
  controller_ = nb_view_controller_create(1280, 720, nb_engine_create(&record));
  ASSERT_NE(controller_, nullptr);

  // As the runner does: callback and redraw before the entry has run.
  Calls calls;
  nb_engine_set_next_frame_callback(engine(), &NextFrame::record, &calls);
  // Two redraws while the callback waits still lead to one call. It is used up by that call, so
  // the third redraw below brings no other.
  nb_view_controller_force_redraw(controller_);
  nb_view_controller_force_redraw(controller_);
  ASSERT_TRUE(pumpUntil([&] { return calls.count > 0; }));
  EXPECT_EQ(calls.entry_calls_then, 1);

  nb_view_controller_force_redraw(controller_);
  pump();
  EXPECT_EQ(calls.count, 1);
}

// Without a view the callback is neither called nor lost. It waits for the controller and the
// entry, then fires although no redraw was asked for.
TEST_F(NextFrame, SetBeforeTheControllerWaitsForTheEntry) {
  resetTestApp();
  Project project;
  NbProjectRecord record = project.record();
  NbEngineRef engine = nb_engine_create(&record);
  ASSERT_NE(engine, nullptr);
  Calls calls;
  nb_engine_set_next_frame_callback(engine, &NextFrame::record, &calls);
  pump();
  EXPECT_EQ(calls.count, 0) << "a frame before there is a view";
  controller_ = nb_view_controller_create(1280, 720, engine);
  ASSERT_NE(controller_, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return calls.count > 0; }));
  EXPECT_EQ(calls.entry_calls_then, 1);
}

TEST_F(NextFrame, SetAfterTheEntryFiresOnALaterTurn) {
  start();
  Calls calls;
  nb_engine_set_next_frame_callback(engine(), &NextFrame::record, &calls);
  EXPECT_EQ(calls.count, 0);
  ASSERT_TRUE(pumpUntil([&] { return calls.count > 0; }));
  // Gives a wrong second call the chance to arrive before the count is checked.
  pump();
  EXPECT_EQ(calls.count, 1);
}

TEST_F(NextFrame, ExposedWindowFiresAfterAFrameIsSwapped) {
  start();
  window()->show();
  ASSERT_TRUE(pumpUntil([&] { return window()->isExposed(); }));
  // Let the frames the show asked for go by, then count from here.
  pump();
  int frames = 0;
  // Connected directly, so the count goes up while the signal is being sent. A queued connection
  // could run after the callback, which would then still see 0 frames.
  QObject::connect(
      window(), &QQuickWindow::frameSwapped, window(), [&] { ++frames; }, Qt::DirectConnection);
  Calls calls;
  calls.frames = &frames;
  calls.window = window();
  nb_engine_set_next_frame_callback(engine(), &NextFrame::record, &calls);
  // The platform paces frames with its own timer; tick in its place so no clock is involved.
  ASSERT_TRUE(pumpUntil([&] {
    QEvent tick(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window(), &tick);
    return calls.count > 0;
  }));
  // One swapped frame is the least that must come before the call; repeated ticks can bring more.
  EXPECT_GE(calls.frames_then, 1);
  EXPECT_TRUE(calls.visible_then);
  nb_view_controller_force_redraw(controller_);
  pump();
  EXPECT_EQ(calls.count, 1);
}

TEST_F(NextFrame, ANewCallbackReplacesOneNotYetCalled) {
  start();
  Calls first;
  Calls second;
  nb_engine_set_next_frame_callback(engine(), &NextFrame::record, &first);
  nb_engine_set_next_frame_callback(engine(), &NextFrame::record, &second);
  ASSERT_TRUE(pumpUntil([&] { return second.count > 0; }));
  // The second callback has fired by now; these extra turns would reveal a late call of the first.
  pump();
  EXPECT_EQ(first.count, 0);
  EXPECT_EQ(second.count, 1);
}

}  // namespace
}  // namespace nbtest
