// The title bar's model and its clock on virtual time: what the record shows, the name's delayed
// change, the style, the slots the service and the night tick reach it by, the spins.

#include "app_test.h"
#include "common/appearance.h"
#include "common/main_page.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/server/inbound_commands/process.h"
#include "title_bar/clock.h"
#include "title_bar/title_bar.h"


#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// The bar's visible state in one comparable line, so a failure shows all of it.
struct Shown {
  // The order matters: shownOf() and the expected values in the tests fill these by position.
  bool colorIcon, nightIcon, title, header, clock, icon1, icon2;
  bool operator==(const Shown&) const = default;
};

// GoogleTest prints a failed comparison through this operator.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "color " << s.colorIcon << ", night " << s.nightIcon << ", title " << s.title << ", header " << s.header
             << ", clock " << s.clock << ", icon1 " << s.icon1 << ", icon2 " << s.icon2;
}

// All seven are bools, so two swapped entries would still compile and compare the wrong things.
// Keep the order of the fields in Shown.
Shown shownOf(const TitleBar& bar) {
  return {bar.colorIconShown(), bar.nightIconShown(), bar.titleShown(), bar.headerShown(),
          bar.clockShown(),     bar.icon1Shown(),     bar.icon2Shown()};
}

Json everyFlagOn() {
  // The service writes its flags as 1 or "1".
  return Json::parse(R"({"name":"Kitchen","show_title":1,"font_size_title":"1.0","show_time_date":"1",
                         "is_doing_random_bg_color":1,"night_mode_enabled":1})");
}

class TitleBarTest : public AppTest {
 protected:
  // A bar on the page's record, shown by its view the way TitleBar.qml and Clock.qml attach.
  TitleBar& showBar(std::shared_ptr<DataDisplay> record = displayDataObject()) {
    // The default argument is evaluated at each call, so after a reset or a replacement the bar
    // gets the record object that is current then. An earlier bar is destroyed by the assignment.
    bar = std::make_unique<TitleBar>(std::move(record));
    bar->setAttached(true);
    // The clock is a model of its own and has to be attached separately from the bar.
    bar->clock()->setAttached(true);
    return *bar;
  }

  // Runs the command up to its first suspension before returning. What happens after a wait needs
  // time.advance().
  void push(const char* command) { processInboundCommand(Json::parse(command)).detach(); }

  // Owned by the fixture, so a bar made in a helper or a lambda lives on for the checks that
  // follow.
  std::unique_ptr<TitleBar> bar;
};

TEST_F(TitleBarTest, TheRecordsDefaultsShowTheLogosAndTheHeaderOnly) {
  // Not attached yet: the page makes the bar a moment before its view takes it.
  TitleBar titleBar(displayDataObject());
  EXPECT_EQ(shownOf(titleBar), (Shown{false, false, false, true, false, true, true}));
  EXPECT_EQ(titleBar.titleFontSize(), 16);
  EXPECT_EQ(titleBar.opacity(), 1.0);
  EXPECT_EQ(titleBar.icon1Turns(), 0);
  EXPECT_EQ(titleBar.icon2Turns(), 0);
  EXPECT_EQ(titleBar.titleText(), "");
  // Compares pointers: the bar holds the page's record object itself, not a copy.
  EXPECT_EQ(titleBar.record(), displayDataObject());
}

TEST_F(TitleBarTest, ARecordWithEveryFlagOnShowsEverythingAndTheNameOneSecondLater) {
  // Three routes for the same record; each must end in the same state with the same delay for the
  // name.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"at set-up",
       [this] {
         // The record is filled before the bar exists, so the bar has to read it while it is set
         // up.
         displayData().loadData(everyFlagOn());
         showBar();
       }},
      {"through the slot",
       [this] {
         showBar();
         // Loading changes only the record. The call to the slot on the next line carries it to
         // the bar.
         displayData().loadData(everyFlagOn());
         callbacks().loadTitleBarData(displayData());
       }},
      {"by the service's updateDisplaySettings",
       [this] {
         showBar();
         Json command = Json::parse(R"({"type":"command","action":"updateDisplaySettings"})");
         command["data"] = everyFlagOn();
         processInboundCommand(command).detach();
       }},
  };
  for (const auto& [way, load] : ways) {
    SCOPED_TRACE(way);
    // Each way starts from fresh globals, and the channel factory is set again after the reset.
    resetGlobals();
    setChannelFactory(&channels);
    load();
    // The title already counts as shown although its text stays empty for another second: the flag
    // and the name change separately.
    EXPECT_EQ(shownOf(*bar), (Shown{true, true, true, true, true, true, true}));
    time.advance(milliseconds(999));
    EXPECT_EQ(bar->titleText(), "");
    time.advance(milliseconds(1));
    EXPECT_EQ(bar->titleText(), "Kitchen");
    EXPECT_TRUE(bar->titleShown());
    // Destroys this bar before the next round resets the globals.
    bar.reset();
  }
}

TEST_F(TitleBarTest, ShowTitleDecidesAtOnceWhileTheNameChangesOneSecondLater) {
  for (const bool showTitle : {false, true}) {
    SCOPED_TRACE(showTitle);
    resetGlobals();
    setChannelFactory(&channels);
    displayData().loadData(Json::parse(R"({"name":"Kitchen","show_title":1})"));
    showBar();
    // Lets the first name arrive, so that the later checks start from a bar that really shows
    // "Kitchen".
    time.advance(milliseconds(1000));
    ASSERT_EQ(bar->titleText(), "Kitchen");

    displayData().name = QStringLiteral("Hall");
    displayData().showTitle = showTitle;
    // The flag takes effect within this call, while the old name stays up for 999 ms more. With
    // the flag off, the name still changes behind the hidden title.
    callbacks().loadTitleBarData(displayData());
    EXPECT_EQ(bar->titleShown(), showTitle);
    time.advance(milliseconds(999));
    EXPECT_EQ(bar->titleText(), "Kitchen");
    time.advance(milliseconds(1));
    EXPECT_EQ(bar->titleText(), "Hall");
    EXPECT_EQ(bar->titleShown(), showTitle);
  }
}

TEST_F(TitleBarTest, TheTitleSizeIsTheMediumTitleSizeTimesTheRecordsMultiplier) {
  TitleBar& b = showBar();
  // The base size is 16, so "1.5" gives 24 and "0.75" gives 12. The multipliers are strings here,
  // and the products are exact in floating point, so comparing for equality is fine.
  const std::pair<const char*, qreal> cases[] = {{"1.5", 24}, {"2", 32}, {"0.75", 12}, {"1.0", 16}};
  for (const auto& [multiplier, pixels] : cases) {
    Json record = Json::object();
    record["font_size_title"] = multiplier;
    displayData().loadData(record);
    callbacks().loadTitleBarData(displayData());
    EXPECT_EQ(b.titleFontSize(), pixels) << multiplier;
  }
}

TEST_F(TitleBarTest, TheClockFollowsTheBarsOwnRecordAfterTheRecordObjectWasReplaced) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own);
    resetGlobals();
    setChannelFactory(&channels);
    displayData().showTimeDate = own;
    // The bar takes hold of the current record object here and keeps that one when the global is
    // replaced below.
    showBar();
    ASSERT_EQ(bar->clockShown(), own);

    auto replacement = std::make_shared<DataDisplay>();
    // The opposite of the bar's own flag, so the clock check can tell which of the two records was
    // read.
    replacement->showTimeDate = !own;
    replacement->name = QStringLiteral("Unregistered Board");
    replacement->showTitle = true;
    replaceDisplayData(replacement);
    callbacks().loadTitleBarData(*replacement);
    EXPECT_EQ(bar->clockShown(), own) << "the own record's flag, not the argument's";
    EXPECT_TRUE(bar->titleShown()) << "everything else follows the argument";
    time.advance(milliseconds(1000));
    EXPECT_EQ(bar->titleText(), "Unregistered Board");
    bar.reset();
  }
}

TEST_F(TitleBarTest, ThePagesNewBarAfterARemoveFollowsTheNewRecord) {
  MainPage page;
  page.draw();
  page.titleBar()->setAttached(true);
  // Read only until the page draws again. After that the pointer is compared and no longer
  // followed.
  TitleBar* old = page.titleBar();
  // "remove": a new record object with its own defaults, loaded into the old bar, then a drawing.
  push(R"({"type":"command","action":"remove"})");
  // The command put a new record object in place, while the old bar still holds the one it was
  // made with.
  ASSERT_NE(displayDataObject(), old->record());
  page.draw();
  TitleBar* fresh = page.titleBar();
  ASSERT_NE(fresh, old);
  fresh->setAttached(true);
  // Set on the new record only. A clock shows its bar's own record, so it can appear here only if
  // the new bar was made with the new object.
  displayData().showTimeDate = true;
  callbacks().loadTitleBarData(displayData());
  EXPECT_TRUE(fresh->clockShown()) << "the slots now belong to the new bar";
  time.advance(milliseconds(1000));
  // The default name of the fresh record, which arrives after the usual second.
  EXPECT_EQ(fresh->titleText(), "Unregistered Board");
}

TEST_F(TitleBarTest, ASpinAddsTenTurnsToTheNamedLogosAndSpinsAddUp) {
  TitleBar& b = showBar();
  push(R"({"type":"command","action":"spin","icon":"both"})");
  EXPECT_EQ(b.icon1Turns(), 10);
  EXPECT_EQ(b.icon2Turns(), 10);
  // The second spin follows after 300 ms and adds to the total, 10 + 10 = 20, without starting
  // over.
  time.advance(milliseconds(300));
  push(R"({"type":"command","action":"spin","icon":"both"})");
  EXPECT_EQ(b.icon1Turns(), 20);
  EXPECT_EQ(b.icon2Turns(), 20);
  // Only the first logo moves on, to 30; the second stays at 20.
  push(R"({"type":"command","action":"spin","icon":"left"})");
  EXPECT_EQ(b.icon1Turns(), 30);
  EXPECT_EQ(b.icon2Turns(), 20);
}

TEST_F(TitleBarTest, SpinsReachNoBarBeforeOneExistsOrAfterItIsGone) {
  // No bar has filled the slots yet. The calls are lost and not kept for later, so the bar made
  // next starts at 0 turns.
  callbacks().spinIcon1();
  callbacks().spinIcon2();
  showBar();
  EXPECT_EQ(bar->icon1Turns(), 0);
  EXPECT_EQ(bar->icon2Turns(), 0);
  bar.reset();
  // The bar owned the slot's callback, so destroying the bar is enough to end it.
  EXPECT_FALSE(callbacks().spinIcon1.isLive());
  callbacks().spinIcon1();  // must not reach the destroyed bar
}

TEST_F(TitleBarTest, OffScreenOnlyTheNightIconAndTheOpacityChange) {
  TitleBar titleBar(displayDataObject());  // made, but no view has taken it
  // A snapshot from before the load; the expected state is this one with a single field changed.
  const Shown before = shownOf(titleBar);
  // Turns on everything, so a part that ignored the missing view would show up in the comparison.
  displayData().loadData(everyFlagOn());
  displayData().fontSizeTitle = 1.5;
  callbacks().loadTitleBarData(displayData());
  callbacks().spinIcon1();
  Shown expected = before;
  expected.nightIcon = true;
  EXPECT_EQ(shownOf(titleBar), expected);
  EXPECT_EQ(titleBar.titleFontSize(), 16);
  EXPECT_EQ(titleBar.icon1Turns(), 0);
  // The usual delay for a name passes in full, so the empty title is not merely a name still on
  // its way.
  time.advance(milliseconds(1000));
  EXPECT_EQ(titleBar.titleText(), "") << "the name waits for the view";
  // Opacity is applied even without a view.
  callbacks().changeOpacity(0.4);
  EXPECT_EQ(titleBar.opacity(), 0.4);
}

TEST_F(TitleBarTest, TheNightTickShowsTheNightIconWhateverTheWindowAndDimsTheBarInIt) {
  // VirtualTime's wall time is 09:35:38.
  struct Case {
    // The first three fields go into the record; the last two are what the bar must show after a
    // tick. The icon follows the enabled flag alone, and the opacity also needs the time to lie in
    // the window.
    bool enabled;
    const char* start;
    const char* stop;
    bool icon;
    double opacity;
  };
  const Case cases[] = {
      {true, "00:00:00", "00:00:00", true, 0.4},  // on all day
      {true, "22:00:00", "06:00:00", true, 1.0},  // outside the window
      {true, "08:00:00", "07:00:00", true, 0.4},  // evening span from 08:00
      {false, "00:00:00", "00:00:00", false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + "-" + c.stop + (c.enabled ? " enabled" : " disabled"));
    // Every row gets fresh globals, with the channel factory and the preferences put back before
    // the bar and the board are made.
    resetGlobals();
    setChannelFactory(&channels);
    setPrefs(Prefs::open(dataDir.path()));
    displayData().nightModeEnabled = c.enabled;
    displayData().nightModeStart = QString::fromLatin1(c.start);
    displayData().nightModeStop = QString::fromLatin1(c.stop);
    TitleBar titleBar(displayDataObject());
    titleBar.setAttached(true);
    if (c.enabled) {
      // The icon must come from the tick, not from the bar's own set-up.
      titleBar.showNightModeIcon(false);
    }
    // The board brings the night tick with it. The bar must exist before the tick comes, so that
    // the slots have an owner to reach.
    BoardWidget board;
    time.advance(milliseconds(1000));
    EXPECT_EQ(titleBar.nightIconShown(), c.icon);
    EXPECT_EQ(titleBar.opacity(), c.opacity);
  }
}

TEST_F(TitleBarTest, ChangeOpacityDimsAndRestoresTheWholeBar) {
  TitleBar& b = showBar();
  int changes = 0;
  QObject::connect(&b, &TitleBar::opacityChanged, [&changes] { ++changes; });
  callbacks().changeOpacity(0.4);
  EXPECT_EQ(b.opacity(), 0.4);
  callbacks().changeOpacity(1.0);
  EXPECT_EQ(b.opacity(), 1.0);
  // One signal for each of the two real changes.
  EXPECT_EQ(changes, 2);
}

TEST_F(TitleBarTest, TheLogoComesFromTheProgramsAssetsFolder) {
  TitleBar& b = showBar();
  EXPECT_TRUE(b.logoSource().isEmpty()) << "no folder, no picture";
  int changes = 0;
  QObject::connect(&b, &TitleBar::logoSourceChanged, [&changes] { ++changes; });
  // Appearance is one shared object. The bar follows it by signal, and the path is emptied again
  // at the end so that later tests start without a folder.
  Appearance::instance().setAssetsPath(QStringLiteral("/opt/nestbay_display/data/assets"));
  EXPECT_EQ(b.logoSource(), QUrl(QStringLiteral("file:///opt/nestbay_display/data/assets/images/nestlogo1.png")));
  EXPECT_EQ(changes, 1);
  Appearance::instance().setAssetsPath(QString());
}

TEST_F(TitleBarTest, TheClockReadsUsEnglishAtSetUpAndEverySecondWhileShown) {
  // A clock without a bar: nothing but its own attached flag decides whether it updates.
  Clock clock;
  clock.setAttached(true);
  EXPECT_EQ(clock.text(), "Tuesday, December,15,2026 9:35:38 AM");
  time.advance(milliseconds(999));
  EXPECT_EQ(clock.text(), "Tuesday, December,15,2026 9:35:38 AM");
  time.advance(milliseconds(1));
  EXPECT_EQ(clock.text(), "Tuesday, December,15,2026 9:35:39 AM");

  // Detaching freezes the text while the wall time goes on to 9:35:40.
  clock.setAttached(false);
  time.advance(milliseconds(1000));
  EXPECT_EQ(clock.text(), "Tuesday, December,15,2026 9:35:39 AM") << "not on screen";
  clock.setAttached(true);
  time.advance(milliseconds(1000));
  // The text goes from 39 straight to 41, because the clock reads the wall time and does not count
  // its own ticks.
  EXPECT_EQ(clock.text(), "Tuesday, December,15,2026 9:35:41 AM");
  time.advance(milliseconds(60 * 1000));
  EXPECT_EQ(clock.text(), "Tuesday, December,15,2026 9:36:41 AM") << "one update a second, no drift";
}

// Timers that fire a little off their due time, as on a busy UI thread: each one-shot timer is
// moved by the next step of a fixed pattern.
class UnevenTime : public testing::VirtualTime {
 public:
  // The list must not be empty, since its size is the divisor that picks the next offset.
  explicit UnevenTime(std::vector<int> offsetsMs) : offsets_(std::move(offsetsMs)) {}
  TimerId after(milliseconds delay, QObject* owner, std::function<void()> fn) override {
    // Goes round the list: with 9, 2 and 30 the fourth timer gets 9 again. The offset is added to
    // the delay, so a negative one makes the timer early.
    const int offset = offsets_[next_++ % offsets_.size()];
    return VirtualTime::after(delay + milliseconds(offset), owner, std::move(fn));
  }

 private:
  std::vector<int> offsets_;
  std::size_t next_ = 0;
};

TEST_F(TitleBarTest, OverTenMinutesTheClockShowsEverySecondOnceAndOnTime) {
  struct Case {
    const char* name;
    std::vector<int> offsetsMs;
    int startMs;  // where in its second the wall clock starts
  };
  const Case cases[] = {
      {"late timers", {3, 17, 8, 25, 1, 12}, 0},
      {"late timers, starting late in a second", {9, 2, 30}, 990},
      {"early timers", {-1, -2, 0, -1}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QDateTime start(QDate(2026, 12, 15), QTime(9, 35, 38, c.startMs));
    // Takes over from the fixture's time for this round. It is declared before the clock, so it
    // also outlives it.
    UnevenTime uneven(c.offsetsMs);
    uneven.setNow(start);
    Clock clock;
    clock.setAttached(true);
    // The first reading happens on attaching, before the signal is connected, so it is entered by
    // hand as shown at 0 ms.
    QStringList shown{clock.text()};
    QList<qint64> shownAt{0};
    QObject::connect(&clock, &Clock::textChanged, [&] {
      // The text and its moment are added together, so both lists keep the same index.
      shown << clock.text();
      shownAt << uneven.elapsedMs();
    });
    uneven.advance(milliseconds(10 * 60 * 1000));

    // The start cut down to its whole second, because the clock shows no milliseconds.
    const QDateTime first(start.date(), QTime(9, 35, 38));
    // The reading at 0 ms plus 600 further seconds would make 601 entries. One fewer is accepted,
    // as the last timer may fall just after the end.
    EXPECT_GE(shown.size(), 600) << "ten minutes of seconds";
    // Entry n must show the first second plus n. A skipped or repeated second shifts the list and
    // is caught at that entry.
    for (int second = 0; second < shown.size(); ++second) {
      if (shown[second] != Clock::format(first.addSecs(second))) {
        ADD_FAILURE() << "entry " << second << " shows " << shown[second].toStdString() << ", expected "
                      << Clock::format(first.addSecs(second)).toStdString();
        // After one wrong entry the later ones would be off as well, so a single failure is
        // reported.
        break;
      }
      if (second > 0) {
        // Shown no later than the latest timer after its second began.
        const qint64 intoItsSecond = c.startMs + shownAt[second] - 1000LL * second;
        // The bounds are the extreme offsets of the cases, 2 ms early and 30 ms late. Staying
        // inside them for ten minutes means the offsets do not add up.
        EXPECT_GE(intoItsSecond, -2) << "entry " << second;
        EXPECT_LE(intoItsSecond, 30) << "entry " << second;
      }
    }
  }
  // The local time sources are gone by now, so the fixture's own is put back before anything asks
  // for the time again.
  setTimeSource(&time);
}

TEST_F(TitleBarTest, TheClockPattern) {
  // The rows cover the turns of the 12-hour clock: hour 0 is written as 12 AM and hour 12 as 12
  // PM. Day and hour have no leading zero, minutes and seconds do.
  const std::pair<QDateTime, const char*> cases[] = {
      {QDateTime(QDate(2026, 12, 15), QTime(9, 35, 38)), "Tuesday, December,15,2026 9:35:38 AM"},
      {QDateTime(QDate(2026, 12, 15), QTime(9, 35, 39)), "Tuesday, December,15,2026 9:35:39 AM"},
      {QDateTime(QDate(2027, 1, 5), QTime(0, 5, 7)), "Tuesday, January,5,2027 12:05:07 AM"},
      {QDateTime(QDate(2026, 7, 4), QTime(12, 0, 0)), "Saturday, July,4,2026 12:00:00 PM"},
      {QDateTime(QDate(2026, 7, 4), QTime(23, 59, 59)), "Saturday, July,4,2026 11:59:59 PM"},
  };
  for (const auto& [when, text] : cases) {
    EXPECT_EQ(Clock::format(when), text);
  }
}

TEST_F(TitleBarTest, AClockThatIsGoneLeavesNoTimerBehind) {
  // Counted relative to this value, so timers the fixture may already have do not matter.
  const int before = time.pendingTimers();
  {
    Clock clock;
    // The clock starts its timer when it is made, even before a view is attached.
    EXPECT_EQ(time.pendingTimers(), before + 1);
  }
  // Leaving the block destroyed the clock, and its timer went with it without any time passing.
  EXPECT_EQ(time.pendingTimers(), before);
}

}  // namespace
}  // namespace nestbay
