// nestbay_display.exe under Wine, against the stand-in engine and plug-ins, which record every call
// the runner makes (tests/windows/standin).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct WineRun {
  // Stays -1 when the program times out or crashes, so a check for 0 or 1 cannot pass by accident.
  int exit_code = -1;
  std::vector<std::string> record;
  std::string standard_error;
  std::string standard_output;
};

// The defaults describe the usual run, so runInWine({}) starts the bundle's runner without
// arguments and has it close after a frame.
struct Options {
  QString program = QStringLiteral("nestbay_display.exe");
  QString absoluteProgram;  // a runner outside the bundle, e.g. in an install
  QStringList arguments;
  bool close_after_frame = true;
  // Applied after the variables runInWine sets itself, so an entry here replaces one of the same
  // name.
  std::vector<std::pair<QString, QString>> environment;
};

// Runs a program of the Windows bundle under Wine, with a time-out, and reads the stand-ins' record.
WineRun runInWine(const Options& options) {
  // Each run gets its own folder, so no record mixes with another's. The folder is deleted on
  // return, which is why the record is read into memory first.
  QTemporaryDir folder;
  const QString record_path = folder.filePath(QStringLiteral("record.txt"));

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without either display variable, Wine does not open windows on the desktop of whoever runs the
  // tests.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(NB_WINE_PREFIX));
  // Turns off Wine's debug messages, which would otherwise mix with the runner's text in
  // standard_error.
  environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  // Our dwmapi.dll beside the runner records the title-bar attribute in place of Wine's own.
  environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;dwmapi=n,b"));
  environment.insert(
      QStringLiteral("NB_STANDIN_RECORD"),
      QStringLiteral("Z:") + QDir::toNativeSeparators(record_path).replace(QLatin1Char('/'), QLatin1Char('\\')));
  if (options.close_after_frame) {
    environment.insert(QStringLiteral("NB_STANDIN_CLOSE_AFTER_FRAME"), QStringLiteral("1"));
  }
  for (const auto& [name, value] : options.environment) {
    environment.insert(name, value);
  }

  QProcess wine;
  wine.setProcessEnvironment(environment);
  // The working directory is the bundle even when absoluteProgram names a runner elsewhere.
  wine.setWorkingDirectory(QStringLiteral(NB_WINDOWS_BUNDLE));
  wine.setStandardInputFile(QProcess::nullDevice());
  QStringList arguments{options.absoluteProgram.isEmpty() ? QStringLiteral(NB_WINDOWS_BUNDLE "/") + options.program
                                                          : options.absoluteProgram};
  arguments += options.arguments;
  wine.start(QStringLiteral("wine"), arguments);
  WineRun run;
  if (!wine.waitForFinished(60000)) {
    // After the kill, a short second wait lets the process end before its QProcess is destroyed.
    // The returned run has exit code -1 and an empty record.
    wine.kill();
    wine.waitForFinished(5000);
    ADD_FAILURE() << "the program did not end within 60 s";
    return run;
  }
  // exitCode() means something only after a normal exit, so a crash is reported as -1.
  run.exit_code = wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
  run.standard_error = wine.readAllStandardError().toStdString();
  run.standard_output = wine.readAllStandardOutput().toStdString();

  QFile file(record_path);
  if (file.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty()) {
        run.record.push_back(line.toStdString());
      }
    }
  }
  return run;
}

// Runs Wine's reg tool in the given prefix and waits for it, so the change is made before the next
// program starts. Only the finish is asserted, not reg's exit code: deleting a value that is
// already absent counts as done.
void wineRegistry(const char* prefix, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.insert(QStringLiteral("WINEPREFIX"), QString::fromUtf8(prefix));
  environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
  QProcess reg;
  reg.setProcessEnvironment(environment);
  reg.setStandardInputFile(QProcess::nullDevice());
  reg.start(QStringLiteral("wine"), QStringList{QStringLiteral("reg")} + arguments);
  ASSERT_TRUE(reg.waitForFinished(30000));
}

const QString kThemeKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");

// A negative value removes the entry, which is how a test gets the "user never chose" state; 0 or
// more is written as a DWORD. The /f switch suppresses reg's confirmation question, which nobody
// could answer because standard input is the null device.
void setLightTheme(const char* prefix, int value) {
  if (value < 0) {
    wineRegistry(prefix, {QStringLiteral("delete"), kThemeKey, QStringLiteral("/v"),
                          QStringLiteral("AppsUseLightTheme"), QStringLiteral("/f")});
  } else {
    wineRegistry(prefix, {QStringLiteral("add"), kThemeKey, QStringLiteral("/v"), QStringLiteral("AppsUseLightTheme"),
                          QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                          QString::number(value), QStringLiteral("/f")});
  }
}

// One prefix serves both screens: a test that wants another DPI sets it for its own runs, and the
// prefix's 96 comes back however the test ends.
class ScreenDpi {
 public:
  explicit ScreenDpi(int dpi) { setLogPixels(dpi); }
  ~ScreenDpi() { setLogPixels(96); }
  // Not copyable, because the destructor of a copy would put 96 back while the original's test is
  // still running.
  ScreenDpi(const ScreenDpi&) = delete;
  ScreenDpi& operator=(const ScreenDpi&) = delete;

 private:
  static void setLogPixels(int dpi) {
    wineRegistry(NB_WINE_PREFIX,
                 {QStringLiteral("add"), QStringLiteral("HKCU\\Control Panel\\Desktop"), QStringLiteral("/v"),
                  QStringLiteral("LogPixels"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                  QString::number(dpi), QStringLiteral("/f")});
  }
};

// Returns the matching lines in record order. rfind with position 0 tests only the beginning of a
// line, so a match further in does not count.
std::vector<std::string> linesStartingWith(const WineRun& run, const std::string& start) {
  std::vector<std::string> lines;
  for (const std::string& line : run.record) {
    if (line.rfind(start, 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Used in failure messages, so that a failed expectation shows the whole record, one indented line
// per call.
std::string recordText(const WineRun& run) {
  std::string text;
  for (const std::string& line : run.record) {
    text += "  " + line + "\n";
  }
  return text;
}

// Each expected line must be in the record, after the one before it.
void expectInOrder(const WineRun& run, std::initializer_list<std::string> expected) {
  // The first record index still open for matching. Other lines may stand between the expected
  // ones.
  size_t from = 0;
  for (const std::string& line : expected) {
    size_t at = from;
    while (at < run.record.size() && run.record[at] != line) {
      ++at;
    }
    ASSERT_LT(at, run.record.size()) << "missing, or out of order: \"" << line << "\" in\n" << recordText(run);
    // Moving past the match keeps one recorded line from serving two expected ones: with the
    // record a, b, a and the expectation a, a, the matches are at 0 and 2.
    from = at + 1;
  }
}

TEST(WindowsRunner, StartsTheEngineRegistersThePluginsAndShowsTheWindowAfterTheFirstFrame) {
  // The prefix keeps its registry between runs, so the theme value is cleared to start from a
  // known state.
  setLightTheme(NB_WINE_PREFIX, -1);
  const WineRun run = runInWine({});

  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  expectInOrder(run, {
                         "create_window title=nestbay_display x=10 y=10 width=1280 height=720 style=0x00CF0000",
                         "engine_create assets=data\\assets icu=data\\icudtl.dat app=data\\app.so entry= "
                         "options=0,0 version=1.0.2+3 argc=0",
                         "registrar SelfUpdatePlugin",
                         "plugin self_update registered",
                         "registrar ScreenQueryPlugin",
                         "plugin screen_query registered",
                         "registrar WindowManagerPlugin",
                         "plugin window_manager registered",
                         "view parent=NESTBAY_DISPLAY_WINDOW fills_client=yes focus=yes",
                         "next_frame_callback",
                         "force_redraw",
                         "frame",
                     });
  // Hidden until the engine has drawn; shown by the next-frame callback; released on close.
  const auto shown = linesStartingWith(run, "shown ");
  // Exactly one "shown" line is required, which also makes shown[0] valid below.
  ASSERT_EQ(shown.size(), 1u) << recordText(run);
  EXPECT_NE(shown[0].find("visible=1"), std::string::npos) << shown[0];
  ASSERT_FALSE(run.record.empty());
  // Checked as the very last line, since expectInOrder would accept further calls after the
  // controller's release.
  EXPECT_EQ(run.record.back(), "controller_destroy");
}

TEST(WindowsRunner, PassesItsArgumentsToTheAppAsUtf8InOrder) {
  Options options;
  // Covers a space, an empty argument, which must keep its place, a two-byte UTF-8 letter, a
  // character that needs two UTF-16 units on Windows and must come back as the same four bytes,
  // and literal quotes.
  options.arguments = {QStringLiteral("plain"), QStringLiteral("two words"),           QString(),
                       QStringLiteral("é"),     QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("\"quoted\"")};
  const WineRun run = runInWine(options);

  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(linesStartingWith(run, "arg="),
            (std::vector<std::string>{"arg=plain", "arg=two words", "arg=", "arg=\xC3\xA9", "arg=\xF0\x9F\x98\x80",
                                      "arg=\"quoted\""}))
      << recordText(run);
}

// The bad argument is replaced, not dropped, so the ones after it keep their positions. A separate
// Windows program does the launching because a lone surrogate has no valid form in the UTF-8
// arguments of the host.
TEST(WindowsRunner, AnArgumentThatIsNotValidUtf16ArrivesAsTheEmptyText) {
  Options options;
  options.program = QStringLiteral("launch_runner.exe");  // passes "before", a lone surrogate, "after"
  const WineRun run = runInWine(options);

  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(linesStartingWith(run, "arg="), (std::vector<std::string>{"arg=before", "arg=", "arg=after"}))
      << recordText(run);
}

TEST(WindowsRunner, EndsWithExitCodeOneWhenTheEngineRefusesTheViewController) {
  Options options;
  options.environment = {{QStringLiteral("NB_STANDIN_FAIL"), QStringLiteral("controller")}};
  const WineRun run = runInWine(options);

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.standard_error.find("Failed to create view controller."), std::string::npos) << run.standard_error;
  EXPECT_TRUE(linesStartingWith(run, "registrar ").empty()) << recordText(run);
  EXPECT_TRUE(linesStartingWith(run, "shown ").empty()) << recordText(run);
}

// Copies a folder with its subfolders and hidden entries, and stops with false at the first
// failure, leaving what was copied so far. QFile::copy does not overwrite, so the target should
// not already hold the same files.
bool copyFolder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) {
    return false;
  }
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString target = QDir(to).filePath(entry.fileName());
    // Both branches are negated: the condition is true when the recursive copy or the file copy
    // failed.
    if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target)) {
      return false;
    }
  }
  return true;
}

// A file that cannot be opened reads as the empty text, so a comparison with expected contents
// fails instead of crashing.
QString readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The same pointer and trial as on Linux: the pointer is a small file, the child a Windows process.
TEST(WindowsRunner, InAnInstallABuildOnTrialThatCannotLoadItsAppIsRolledBack) {
  QTemporaryDir install;
  ASSERT_TRUE(copyFolder(QStringLiteral(NB_WINDOWS_BUNDLE), install.filePath("builds/3")));
  ASSERT_TRUE(copyFolder(QStringLiteral(NB_WINDOWS_BUNDLE), install.filePath("builds/4")));
  // Only the app library of build 4 is spoiled. Its runner still starts, and fails when the engine
  // has to load the app.
  QFile broken(install.filePath("builds/4/data/app.so"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("broken app library");
  // Closing writes out the buffered bytes; the runner must find the files complete.
  broken.close();
  QFile pointer(install.filePath("current"));
  ASSERT_TRUE(pointer.open(QIODevice::WriteOnly));
  pointer.write("builds/4\n");
  pointer.close();
  QFile state(install.filePath("update-state"));
  ASSERT_TRUE(state.open(QIODevice::WriteOnly));
  // Build 4 is on trial and build 3 is the one to return to. After the rollback the trial line is
  // gone and 4 stands under failed.
  state.write("trial=4\nprevious=3\nfailed=\nhighest=3\n");
  state.close();

  // Any build's runner starts what the pointer names.
  Options options;
  // Build 3's runner is started while the pointer names build 4, so build 4 is tried first.
  options.absoluteProgram = install.filePath("builds/3/nestbay_display.exe");
  const WineRun run = runInWine(options);

  // The exit code is that of the whole run: 0, although the trial itself ended with 1.
  EXPECT_EQ(run.exit_code, 0) << run.standard_output << run.standard_error;
  EXPECT_NE(run.standard_error.find("Failed to create view controller."), std::string::npos) << run.standard_error;
  EXPECT_NE(
      run.standard_output.find("Self-update: build 4 failed its trial (it ended with exit code 1); back to build 3"),
      std::string::npos)
      << run.standard_output;
  // Build 3 ran and showed its window; build 4 never got that far.
  EXPECT_EQ(linesStartingWith(run, "controller_create ").size(), 1u) << recordText(run);
  EXPECT_EQ(readAll(install.filePath("current")), "builds/3\n");
  EXPECT_EQ(readAll(install.filePath("update-state")), "previous=3\nfailed=4\nhighest=3\n");
}

TEST(WindowsRunner, ScalesItsWindowToTheMonitorDpi) {
  // Must be a named object that outlives the run; a temporary would restore 96 before the runner
  // starts.
  const ScreenDpi dpi(144);
  // 144 / 96 is 1.5, so the origin 10 becomes 15 and the size 1280 by 720 becomes 1920 by 1080.
  const WineRun run = runInWine({});

  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  expectInOrder(run,
                {"dpi 144", "create_window title=nestbay_display x=15 y=15 width=1920 height=1080 style=0x00CF0000"});
}

// The registry value says "light" while the recorded attribute says "dark", so 0 gives value=1 and
// 1 gives value=0. With no value in the registry the attribute is not set at all.
TEST(WindowsRunner, FollowsTheUsersLightOrDarkChoiceForTheTitleBar) {
  struct Case {
    int apps_use_light_theme;  // -1: no value
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, {"dwm_attribute 20 size=4 value=1"}},
      {1, {"dwm_attribute 20 size=4 value=0"}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("AppsUseLightTheme " + std::to_string(c.apps_use_light_theme));
    // Written before the run, since each runner is a new process that finds the choice in the
    // registry.
    setLightTheme(NB_WINE_PREFIX, c.apps_use_light_theme);
    const WineRun run = runInWine({});
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    EXPECT_EQ(linesStartingWith(run, "dwm_attribute "), c.expected) << recordText(run);
  }
  // Leaves the shared prefix without a theme value for the tests that follow.
  setLightTheme(NB_WINE_PREFIX, -1);
}

TEST(WindowsRunner, OffersWindowMessagesToTheEngineAndReloadsFontsOnAFontChange) {
  Options options;
  options.environment = {{QStringLiteral("NB_STANDIN_FONT_CHANGE"), QStringLiteral("1")}};
  const WineRun run = runInWine(options);

  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  // The message is offered to the engine first and the fonts are reloaded after that, both while
  // the controller still exists.
  expectInOrder(run, {"frame", "offered WM_FONTCHANGE", "reload_system_fonts", "controller_destroy"});
}

}  // namespace
