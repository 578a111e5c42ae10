#pragma once

#include "app_test.h"
#include "common/data_classes/data_widget.h"
#include "common/globals.h"
#include "common/main_widget/board_widget/content_view.h"
#include "common/server/web_socket.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>

#include <memory>

namespace nestbay::testing {

// What a day-list content is made for and how it asks for its days.
struct ContentKind {
  QString type;     // the widget record's "type"
  QString color;    // the tile's colour name
  QString data;     // the widget record's "data" (its lists)
  QString object;   // the fetch's "object"
  QString fetch;    // the fetch's "action"
};

// A day-list content under test, on virtual time: Tuesday 15 December 2026, 09:00, user 7, the link
// up on a fake channel, the content made for a record of its kind but not yet started (a test
// starts it with `content->setAttached(true)`, as its view does). List and Item are the content's
// own day-list and item types.
template <class Content, class List, class Item>
class ContentFixture : public AppTest {
 protected:
  explicit ContentFixture(ContentKind kind) : kind_(std::move(kind)) {
    time.setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    displayData().userId = 7;
    Settings s = settings();
    s.clientBaseUrl = QStringLiteral("https://client.test/");
    setSettings(s);
    ws().connect().detach();
    time.advance(milliseconds(500));
    holder.setRecord(record(kind_.data));
    content = std::make_unique<Content>(&holder);
  }

  // A widget record of this kind with other settings.
  std::shared_ptr<DataWidget> record(const QString& data) const { return record(data, kind_.color); }
  std::shared_ptr<DataWidget> record(const QString& data, const QString& color) const {
    auto r = std::make_shared<DataWidget>();
    r->type = kind_.type;
    r->color = color;
    r->data = data;
    return r;
  }

  // The inner object of every fetch so far, oldest first.
  QList<Json> fetches() const {
    QList<Json> found;
    for (const auto& request : service.requests(kind_.object, kind_.fetch)) {
      found.append(request.inner);
    }
    return found;
  }
  int fetchCount() const { return service.count(kind_.object, kind_.fetch); }
  // Answers the latest fetch (earlier ones have timed out or been answered).
  void answerLatest(const Json& data) { service.answerLatest(kind_.object, kind_.fetch, data); }

  // A command pushed to the content, as the dispatcher hands it on: {"type":"command", "action",
  // "data"} with `data` as JSON text.
  void push(const char* action, const char* data) {
    Json message = Json::object();
    message["type"] = "command";
    message["action"] = action;
    message["data"] = Json::parse(data);
    content->processCommand(message);
  }

  // Day list k (0 for today) and its item i, in the order drawn.
  List* list(int k) const { return static_cast<List*>(content->dayList(k)); }
  Item* item(int k, int i) const { return static_cast<Item*>(list(k)->items().at(i)); }

  RecordHolder holder;
  std::unique_ptr<Content> content;

 private:
  ContentKind kind_;
};

}  // namespace nestbay::testing
