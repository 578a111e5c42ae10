// The link's way back: whatever order a channel reports its opening, its end, a stream error and
// the opening's time-out in, an attempt ends once and leads to exactly one next attempt.

#include "app_test.h"
#include "common/server/web_socket.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeChannel;

enum class Event { Open, Close, Error, Timeout };

const char* nameOf(Event e) {
  switch (e) {
    case Event::Open:
      return "open";
    case Event::Close:
      return "close";
    case Event::Error:
      return "error";
    case Event::Timeout:
      return "timeout";
  }
  return "?";
}

struct AttemptCase {
  bool startUp;  // the start-up sequence's attempt, else the reconnection's first
  std::vector<Event> events;
};

std::string caseName(const ::testing::TestParamInfo<AttemptCase>& info) {
  std::string name = info.param.startUp ? "StartUp" : "Reconnection";
  for (Event e : info.param.events) {
    name += std::string("_") + nameOf(e);
  }
  return name;
}

// Every ordered choice of one to four of the events, for both kinds of attempt.
std::vector<AttemptCase> allOrders() {
  std::vector<AttemptCase> cases;
  const std::vector<Event> all{Event::Open, Event::Close, Event::Error, Event::Timeout};
  for (unsigned mask = 1; mask < 16; ++mask) {
    std::vector<Event> chosen;
    for (unsigned i = 0; i < 4; ++i) {
      if ((mask & (1u << i)) != 0) {
        chosen.push_back(all[i]);
      }
    }
    do {
      cases.push_back({false, chosen});
      cases.push_back({true, chosen});
    } while (std::next_permutation(chosen.begin(), chosen.end()));
  }
  return cases;
}

// How the attempt under test ends, played by hand: the first decisive event wins, an opened link
// that then closes or breaks counts as closed, and nothing after that counts at all.
enum class End { Opening, Open, Failed, Closed, Broken };

End expectedEnd(const std::vector<Event>& events) {
  End end = End::Opening;
  for (Event e : events) {
    if (end == End::Opening) {
      end = e == Event::Open ? End::Open : End::Failed;
    } else if (end == End::Open && (e == Event::Close || e == Event::Error)) {
      end = e == Event::Close ? End::Closed : End::Broken;
    }
  }
  return end;
}

class ReconnectionOrders : public AppTest, public ::testing::WithParamInterface<AttemptCase> {
 protected:
  ReconnectionOrders() { deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"); }
};

TEST_P(ReconnectionOrders, EndOnceAndLeadToExactlyOneNextAttempt) {
  const AttemptCase& c = GetParam();
  channels.onOpen = [](FakeChannel&) {};  // the attempt under test waits for the events below
  if (c.startUp) {
    ws().connect().detach();
  } else {
    channels.onOpen = [](FakeChannel& ch) { ch.accept(); };
    ws().connect().detach();
    time.advance(milliseconds(500));
    channels.onOpen = [](FakeChannel&) {};
    channel().drop();
    time.advance(milliseconds(3000));
  }
  ASSERT_EQ(logs.count("Reconnecting1"), c.startUp ? 0 : 1);
  QPointer<FakeChannel> tested = &channel();
  const int testedIndex = tested->index;
  // Every later attempt is let through at once and stays up.
  channels.onOpen = [](FakeChannel& ch) { ch.accept(); };
  logs.clear();

  for (Event e : c.events) {
    if (e == Event::Timeout) {
      time.advance(milliseconds(20000));
      continue;
    }
    if (tested.isNull()) {
      continue;  // released: nothing it could still report reaches anyone
    }
    switch (e) {
      case Event::Open:
        tested->accept();
        break;
      case Event::Close:
        tested->drop();
        break;
      case Event::Error:
        tested->failStream(QStringLiteral("broken"));
        break;
      case Event::Timeout:
        break;
    }
  }

  const End end = expectedEnd(c.events);
  const QStringList attempts = logs.starting("Reconnecting");
  switch (end) {
    case End::Opening:
      FAIL() << "every order holds a decisive event";
      break;
    case End::Open:
      EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
      break;
    case End::Closed:
      EXPECT_TRUE(logs.has("WebSocket channel closed."));
      break;
    case End::Broken:
      EXPECT_TRUE(logs.has("WebSocket error: broken"));
      break;
    case End::Failed:
      break;
  }
  time.advance(milliseconds(600000));

  // The attempt under test and what followed it: one more attempt, unless it stayed open or it was
  // the start-up sequence's own failed attempt (the start-up sequence tries again itself).
  const bool nextAttempt = end == End::Closed || end == End::Broken || (end == End::Failed && !c.startUp);
  EXPECT_EQ(channels.count(), testedIndex + 1 + (nextAttempt ? 1 : 0));
  EXPECT_EQ(ws().status(), end == End::Failed && c.startUp ? NestbayWebSocket::Failed : NestbayWebSocket::Connected);
  if (end == End::Failed && !c.startUp) {
    EXPECT_EQ(logs.starting("Reconnecting"), QStringList{"Reconnecting2"});
    EXPECT_TRUE(logs.has("Could not connect with attempt 1"));
  } else if (end == End::Closed || end == End::Broken) {
    EXPECT_EQ(logs.starting("Reconnecting"), QStringList{"Reconnecting1"}) << "a new way back, from its start";
  } else {
    EXPECT_TRUE(logs.starting("Reconnecting").isEmpty());
  }
  // Whichever link stayed up asked for the display record; a link that went at once did not.
  const auto asked = [this](int index) {
    const QStringList sent = channels.sentBy(index);
    return std::count_if(sent.cbegin(), sent.cend(),
                         [](const QString& text) { return text.contains(QStringLiteral("getByGuid")); });
  };
  if (end != End::Failed || !c.startUp) {
    EXPECT_GE(asked(channels.count() - 1), 1);
  }
  if (end == End::Closed || end == End::Broken) {
    const auto opened = std::find(c.events.begin(), c.events.end(), Event::Open);
    const auto ended =
        std::find_if(opened, c.events.end(), [](Event e) { return e == Event::Close || e == Event::Error; });
    if (std::find(opened, ended, Event::Timeout) == ended) {
      EXPECT_EQ(asked(testedIndex), 0) << "not on a link that was gone";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, ReconnectionOrders, ::testing::ValuesIn(allOrders()), caseName);

}  // namespace
}  // namespace nestbay
