// Every content's texts fit its tile: at both panel sizes and at tile sizes from the smallest the
// grid allows to the whole board, with texts longer than a household usually writes, each text
// shows whole inside the tile's body (elided or wrapped, never cut by a frame or a clip) and none
// lies over another; the round pictures keep their place among them. A day-list column taller than
// its tile pages: there each text fits sideways on every page and shows whole on at least one.

#include "common/board.h"
#include "view_harness.h"

#include <QQuickItem>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::ViewTest;

// The virtual clock's day is Tuesday 15 December 2026.
const char* kLongName = "Maximiliana Alexandrina Featherstonehaugh-Cholmondeley";

QString joke() {
  Json j = Json::object();
  j["category"] = "Knock-knock, puns, one-liners and other long category names";
  j["type"] = "twopart";
  j["setup"] =
      "Why did the family of seven, who had moved into the old lighthouse at the end of the harbour "
      "road last spring, keep a whiteboard in the kitchen, a calendar in the hall, a meal plan on the "
      "fridge and a list of bills by the door, and still forget whose turn it was to feed the cat every "
      "single Tuesday morning before school, work, piano lessons and the dentist?";
  j["delivery"] =
      "Because the cat had learned to wipe the whiteboard with its tail every Monday night, and nobody "
      "ever thought to ask the cat, who of course knew perfectly well whose turn it was, and liked it that "
      "way, because a confused family feeds a cat twice.";
  return json::dump(Json::array({j}));
}

QString weather() {
  Json w = Json::object();
  w["icon"] = "https://127.0.0.1:1/sun.png";  // a closed port on loopback: the picture stays a plain circle
  w["maxTemp"] = "104.7 (the highest on record for the date)";
  w["minTemp"] = "-12.5 and falling fast overnight";
  w["currentTemp"] = "104.5";
  w["shortDesc"] = "Scattered thunderstorms, then partly cloudy with patchy fog";
  w["longDesc"] =
      "Scattered thunderstorms before noon, then partly cloudy with patchy fog after midnight. West wind 5 to "
      "10 mph, gusting to 25 in the afternoon.";
  w["sunrise"] = "2026-12-15 07:41:00";
  w["sunset"] = "2026-12-15 16:29:00";
  return json::dump(w);
}

QString whiteboard() {
  Json user = Json::object();
  user["id"] = 3;
  user["name"] = kLongName;
  user["profile_image"] = "ada.webp";
  Json item = Json::object();
  item["id"] = 31;
  item["list_id"] = 7;
  item["user_id"] = 3;
  item["user"] = json::dump(user).toStdString();
  item["data"] = R"([{"type":"point","x":10.0,"y":10.0},{"type":"point","x":440.0,"y":590.0},null])";
  Json answer = Json::object();
  answer["items"] = Json::array({item});
  return json::dump(answer);
}

// The day lists' answers, under tests/fixtures/layout: long names of bills, events and meals, and
// the long owner's name on list 4 (list 5 is Alex's).
QString longDays(const char* kind) {
  return json::dump(testing::fixture(QStringLiteral("layout/long-%1.json").arg(QLatin1String(kind))));
}
QString bills() { return longDays("bills"); }
QString events() { return longDays("events"); }
QString meals() { return longDays("meals"); }

// One kind of content: its widget type and settings, the requests it makes and their answers, and
// how long after the answers everything it shows is in place.
struct Content {
  const char* name;
  const char* type;
  const char* color;
  const char* data;
  const char* object;  // the request's object
  std::function<QString()> answer;
  milliseconds answerAfter;  // from the tile's start
  milliseconds settle;       // from the answer
  bool pages = false;        // a day-list column, which pages through what the tile cannot hold
};

const Content kContents[] = {
    // All six filters on; the punch line is in from 11.75 s after the tile starts.
    {"jokes", "jokes", "Purple",
     R"({"nsfw":true,"religious":true,"political":true,"racist":true,"sexist":true,"explicit":true})", "joke", joke,
     milliseconds(500), milliseconds(12500)},
    {"weather", "weather", "Yellow",
     R"({"address":"1234 Harbour Lane, Apartment 56, Old Town, Harbourtown-on-Sea","city":"Harbourtown","office":"HBR","x":42,"y":17})",
     "weather", weather, milliseconds(3000), milliseconds(1000)},
    {"whiteboard", "whiteboard", "Blue", R"({"lists":[7]})", "friend", whiteboard, milliseconds(3000),
     milliseconds(2000)},
    {"bills", "bill", "Green", R"({"lists":[4,5]})", "bill", bills, milliseconds(3000), milliseconds(3100), true},
    {"calendar", "calendar", "Blue", R"({"lists":[4,5]})", "calendar", events, milliseconds(3000), milliseconds(3100),
     true},
    {"meals", "meals", "Red", R"({"lists":[4,5]})", "meal", meals, milliseconds(3000), milliseconds(3100), true},
};

const QSize kScreens[] = {QSize(1024, 600), QSize(1920, 1080)};
const QSize kTileSizes[] = {QSize(2, 2), QSize(3, 2), QSize(4, 2), QSize(6, 4), QSize(12, 4)};

using Param = std::tuple<int, int>;  // content, screen

class LayoutFit : public ViewTest, public ::testing::WithParamInterface<Param> {
 protected:
  LayoutFit() {
    window->resize(kScreens[std::get<1>(GetParam())]);
    advanceAndRender(milliseconds(1050));
    answerAll("display", QStringLiteral("{\"user_id\":7,\"background_color\":\"4280361249\"}"));
    advanceAndRender(milliseconds(100));
  }
  ~LayoutFit() override { BoardMetrics::instance().reset(); }

  int answerAll(const char* object, const QString& data) {
    const std::size_t sent = service.requests().size();
    int answered = 0;
    for (std::size_t i = 0; i < sent; ++i) {
      if (service.requests()[i].object == QLatin1String(object) && !service.requests()[i].answered) {
        service.answer(i, json::parse(data));
        ++answered;
      }
    }
    return answered;
  }

  void showTile(const Content& content, int id, QSize cells) {
    showBoard({{.id = id,
                .type = QString::fromLatin1(content.type),
                .left = 0,
                .top = 0,
                .width = cells.width(),
                .height = cells.height(),
                .color = QString::fromLatin1(content.color),
                .data = QString::fromLatin1(content.data)}});
    advanceAndRender(content.answerAfter - milliseconds(50));
  }

  // The content area of the one tile on the board: what its loader fills below the heading.
  QQuickItem* contentArea() const {
    return findItem([](const QQuickItem* item) {
      if (!item->inherits("QQuickLoader")) {
        return false;
      }
      for (const QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        if (QByteArray(up->metaObject()->className()).startsWith("WidgetContainer")) {
          return true;
        }
      }
      return false;
    });
  }


  // A text as it shows: where its laid-out lines are, and whether a clipping item cuts it. A
  // scrolling line is clipped on purpose: what shows of it is its own box.
  struct Shown {
    QQuickItem* item;
    QRectF rect;
    bool cut;
  };

  static std::vector<Shown> shownTexts(QQuickItem* area) {
    std::vector<Shown> texts;
    std::vector<const QQuickItem*> marquees;
    std::function<void(QQuickItem*, qreal)> visit = [&](QQuickItem* item, qreal opacity) {
      opacity *= item->opacity();
      if (!item->isVisible() || opacity < 0.01) {
        return;
      }
      if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        QRectF rect = item->mapRectToScene(item->boundingRect());
        bool cut = false;
        bool again = false;  // the scrolling line's second copy
        for (QQuickItem* up = item->parentItem(); up != nullptr && up != area; up = up->parentItem()) {
          if (QByteArray(up->metaObject()->className()).startsWith("Marquee")) {
            rect = sceneRect(up);
            again = std::find(marquees.begin(), marquees.end(), up) != marquees.end();
            marquees.push_back(up);
            break;
          }
          if (up->clip()) {
            const QRectF kept = rect & sceneRect(up);
            cut = cut || kept.width() < rect.width() - 0.5 || kept.height() < rect.height() - 0.5;
          }
        }
        if (!again) {
          texts.push_back(Shown{item, rect, cut});
        }
      }
      for (QQuickItem* child : item->childItems()) {
        visit(child, opacity);
      }
    };
    visit(area, 1.0);
    return texts;
  }

  static std::string describe(const Shown& text) {
    const QRectF& r = text.rect;
    return QStringLiteral("\"%1\" (%2) at %3,%4 %5x%6")
        .arg(text.item->property("text").toString().left(40), text.item->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
  }

  // Every failure for one tile as it shows now; none when everything fits. A paging column holds
  // more than the body, so there only the sideways fit and the overlaps count here: whether each
  // text shows whole is asked of its pages (`wholeInBody`).
  static std::vector<std::string> misfits(QQuickItem* area, bool pages) {
    std::vector<std::string> found;
    // Half a pixel of rounding either way.
    const QRectF inside = sceneRect(area).adjusted(-0.5, -0.5, 0.5, 0.5);
    const auto fits = [&](const QRectF& rect) {
      return pages ? rect.left() >= inside.left() && rect.right() <= inside.right() : inside.contains(rect);
    };
    const std::vector<Shown> texts = shownTexts(area);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Shown& text = texts[i];
      if (text.rect.isEmpty()) {
        found.push_back("nothing of " + describe(text) + " shows");
        continue;
      }
      if (!fits(text.rect)) {
        found.push_back(describe(text) + " lies outside the body");
      }
      if (text.cut && !pages) {
        found.push_back(describe(text) + " is cut by a clip");
      }
      for (std::size_t j = 0; j < i; ++j) {
        const QRectF both = text.rect & texts[j].rect;
        if (both.width() > 0.5 && both.height() > 0.5) {
          found.push_back(describe(text) + " lies over " + describe(texts[j]));
        }
      }
    }
    if (texts.empty()) {
      found.push_back("no text shows at all");
    }
    // The round pictures keep their place inside the body, clear of the texts.
    for (const char* name : {"weatherPicture", "ownerPicture"}) {
      QQuickItem* picture = findNamed(area, name);
      if (picture == nullptr || !picture->isVisible()) {
        continue;
      }
      const QRectF rect = sceneRect(picture);
      if (!fits(rect)) {
        found.push_back(std::string(name) + " lies outside the body");
      }
      for (const Shown& text : texts) {
        const QRectF both = rect & text.rect;
        if (both.width() > 0.5 && both.height() > 0.5) {
          found.push_back(std::string(name) + " lies over " + describe(text));
        }
      }
    }
    return found;
  }

  // The texts shown whole inside the body now, uncut by any clip.
  static std::set<const QQuickItem*> wholeInBody(QQuickItem* area) {
    std::set<const QQuickItem*> whole;
    const QRectF inside = sceneRect(area).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (const Shown& text : shownTexts(area)) {
      if (!text.rect.isEmpty() && !text.cut && inside.contains(text.rect)) {
        whole.insert(text.item);
      }
    }
    return whole;
  }

  static QQuickItem* pagingColumn(QQuickItem* item) {
    if (item->inherits("QQuickFlickable") && item->property("contentHeight").toReal() > 0) {
      return item;
    }
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = pagingColumn(child)) {
        return found;
      }
    }
    return nullptr;
  }

  // Steps a day-list column through its pages, from the top and back to it, and returns every
  // failure: each page's misfits once, and each text never seen whole on any page.
  std::vector<std::string> pagedMisfits(QQuickItem* area) {
    static const QRegularExpression kWhere(QStringLiteral(" at [-0-9.e]+,[-0-9.e]+ "));
    QQuickItem* column = pagingColumn(area);
    if (column == nullptr) {
      return {"no day-list column"};
    }
    std::vector<std::string> found;
    std::set<std::string> reported;
    std::vector<std::pair<const QQuickItem*, std::string>> texts;  // each text as it first showed
    std::set<const QQuickItem*> seenWhole;
    bool stepped = false;
    // Samples every 2 s land several times on each page (held 10 s), clear of the fades between.
    for (int sample = 0; sample < 150; ++sample) {
      if (column->opacity() > 0.99) {
        for (const std::string& misfit : misfits(area, true)) {
          // Once for each fault, not once for each page it shows on.
          if (reported.insert(QString::fromStdString(misfit).remove(kWhere).toStdString()).second) {
            found.push_back(misfit);
          }
        }
        for (const Shown& text : shownTexts(area)) {
          if (std::none_of(texts.begin(), texts.end(), [&](const auto& known) { return known.first == text.item; })) {
            texts.emplace_back(text.item, describe(text));
          }
        }
        seenWhole.merge(wholeInBody(area));
      }
      const bool pages = column->property("contentHeight").toReal() > column->height() + 0.5;
      const qreal offset = column->property("contentY").toReal();
      stepped = stepped || offset > 0;
      if (!pages || (stepped && offset == 0 && column->opacity() > 0.99)) {
        break;
      }
      advanceAndRender(milliseconds(2000));
    }
    if (column->property("contentY").toReal() != 0) {
      found.push_back("the column did not page back to the top");
    }
    for (const auto& [item, description] : texts) {
      if (seenWhole.count(item) == 0) {
        found.push_back(description + " is never seen whole inside the body on any page");
      }
    }
    return found;
  }
};

TEST_P(LayoutFit, EveryTextShowsWholeInsideTheTileAndOverNoOther) {
  const Content& content = kContents[std::get<0>(GetParam())];
  const QSize screen = kScreens[std::get<1>(GetParam())];
  int id = 40;
  for (const QSize cells : kTileSizes) {
    SCOPED_TRACE(QStringLiteral("%1 tile %2 x %3")
                     .arg(QLatin1String(content.name))
                     .arg(cells.width())
                     .arg(cells.height())
                     .toStdString());
    showTile(content, ++id, cells);
    EXPECT_GT(answerAll(content.object, content.answer()), 0) << "no request for " << content.object;
    advanceAndRender(content.settle);
    QQuickItem* area = contentArea();
    ASSERT_NE(area, nullptr);
    save(grab(), QStringLiteral("fit-%1-%2x%3-%4x%5")
                     .arg(QLatin1String(content.name))
                     .arg(screen.width())
                     .arg(screen.height())
                     .arg(cells.width())
                     .arg(cells.height()));
    for (const std::string& misfit : content.pages ? pagedMisfits(area) : misfits(area, false)) {
      ADD_FAILURE() << misfit;
    }
    // Beside a long low and high the scrolling line keeps its room, and shows.
    if (QQuickItem* line = findNamed(area, "longDesc")) {
      EXPECT_GE(line->width(), area->width() / 2) << "the scrolling line's room";
      const QImage image = grab();
      const QRect rect = sceneRect(line).toAlignedRect() & image.rect();
      // The black text on the yellow tile.
      const int ink = testing::countWhere(image, rect, [](QRgb c) { return qGray(c) < 100; });
      EXPECT_GT(ink, rect.width()) << "the scrolling line is drawn";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, LayoutFit,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kContents))),
                                            ::testing::Range(0, static_cast<int>(std::size(kScreens)))),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           const QSize screen = kScreens[std::get<1>(info.param)];
                           return std::string(kContents[std::get<0>(info.param)].name) + "_" +
                                  std::to_string(screen.width()) + "x" + std::to_string(screen.height());
                         });

}  // namespace
}  // namespace nestbay
