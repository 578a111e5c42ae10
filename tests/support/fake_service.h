#pragma once

#include "common/json.h"
#include "common/time_source.h"
#include "fake_channel.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace nestbay::testing {

// A fixture file's JSON (tests/fixtures/<name>); a file that is missing or not JSON fails the test
// that reads it.
Json fixture(const QString& name);

// Plays the display service at the level of requests: it reads every request the link sends on the
// fake channels, records its inner object, and answers by the request's (object, action) the way a
// test set up. An answer "at once" still comes as a later event (a zero-delay timer on virtual
// time), as a real answer would; a request without a rule is held until the test answers it.
class FakeService : public QObject {
 public:
  struct Request {
    QString object;  // the envelope's "object"
    QString action;  // the inner object's "action"
    Json inner;      // the inner object, decoded from the envelope's JSON text
    QString guid;
    int channel = 0;  // the number of the fake channel it came on
    bool answered = false;
  };

  class Rule {
   public:
    // Answers with this "data" value (at once unless `late`).
    Rule& reply(Json data);
    // Answers with the JSON of a fixture file.
    Rule& replyFile(const QString& name) { return reply(fixture(name)); }
    // Answers after this much virtual time.
    Rule& late(milliseconds delay);
    // Keeps the answer back until the test releases it.
    Rule& hold();
    // Never answers (the link's time-out runs).
    Rule& never();

   private:
    friend class FakeService;
    enum class Mode { Answer, Hold, Never };
    Mode mode_ = Mode::Hold;
    std::optional<Json> data_;
    milliseconds delay_{0};
  };

  explicit FakeService(FakeChannelFactory& channels);
  ~FakeService() override;

  // The rule for requests of (object, action); set up before or between requests.
  Rule& on(const QString& object, const QString& action);

  // Every request in the order sent, answered or not.
  const std::vector<Request>& requests() const { return requests_; }
  std::vector<Request> requests(const QString& object, const QString& action) const;
  int count(const QString& object, const QString& action) const;
  // The inner object of the latest request of this kind (fails the test when there is none).
  Json lastInner(const QString& object, const QString& action) const;

  // Answers every unanswered request of (object, action) now, oldest first, with `data` or else the
  // rule's data; returns how many it answered.
  int release(const QString& object, const QString& action, std::optional<Json> data = std::nullopt);
  // Answers the latest request of (object, action) now with this "data", answered before or not:
  // earlier ones timed out, or the test answers them apart (fails the test when there is none).
  void answerLatest(const QString& object, const QString& action, const Json& data);
  // Answers the n-th request of (object, action) now (0 for the first), answered before or not.
  void answerNth(const QString& object, const QString& action, std::size_t n, const Json& data);
  // Answers one recorded request now with this "data" (the request's index in `requests()`).
  void answer(std::size_t index, const Json& data);
  // Answers one recorded request with a raw frame body after the identifier, e.g. "" (no "data")
  // or ",\"data\":\"text\"".
  void answerRaw(std::size_t index, const QString& membersAfterGuid);

 private:
  void onSent(FakeChannel& channel, const QString& frame);
  Rule* ruleFor(const QString& object, const QString& action);

  FakeChannelFactory& channels_;
  std::map<std::pair<QString, QString>, Rule> rules_;
  std::vector<Request> requests_;
};

}  // namespace nestbay::testing
