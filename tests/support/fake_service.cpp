/*
 * Each frame a fake channel sends reaches onSent() through the factory's onSend hook, is parsed
 * and appended to requests_, and is then matched with a rule by object and action. An answering
 * rule starts a timer; other requests wait for release() or one of the answer methods. Every path
 * ends in answerRaw(), which marks the request and pushes the response into the channel it came
 * on. The factory is held by reference and must outlive the service.
 */
#include "fake_service.h"

#include <QFile>

#include <gtest/gtest.h>

namespace nestbay::testing {

Json fixture(const QString& name) {
  QFile file(QStringLiteral(NESTBAY_TEST_FIXTURES_DIR "/") + name);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no fixture " << name.toStdString();
    return Json();
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, which becomes a test
  // failure and a null result.
  Json value = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (value.is_discarded()) {
    ADD_FAILURE() << "fixture " << name.toStdString() << " is not JSON";
    return Json();
  }
  return value;
}

FakeService::Rule& FakeService::Rule::reply(Json data) {
  data_ = std::move(data);
  mode_ = Mode::Answer;
  return *this;
}

FakeService::Rule& FakeService::Rule::late(milliseconds delay) {
  delay_ = delay;
  // This also turns a held rule into an answering one: late() without reply() answers with null
  // data after the delay. Among the rule's setters the last mode set wins.
  mode_ = Mode::Answer;
  return *this;
}

FakeService::Rule& FakeService::Rule::hold() {
  mode_ = Mode::Hold;
  return *this;
}

FakeService::Rule& FakeService::Rule::never() {
  mode_ = Mode::Never;
  return *this;
}

FakeService::FakeService(FakeChannelFactory& channels) : channels_(channels) {
  channels_.onSend = [this](FakeChannel& channel, const QString& frame) { onSent(channel, frame); };
}

FakeService::~FakeService() { channels_.onSend = nullptr; }

// The first use creates a rule that holds its requests. A map keeps its elements in place, so the
// returned reference stays good while other rules are added.
FakeService::Rule& FakeService::on(const QString& object, const QString& action) { return rules_[{object, action}]; }

FakeService::Rule* FakeService::ruleFor(const QString& object, const QString& action) {
  const auto it = rules_.find({object, action});
  return it == rules_.end() ? nullptr : &it->second;
}

void FakeService::onSent(FakeChannel& channel, const QString& frame) {
  const Json envelope = Json::parse(frame.toStdString(), nullptr, false);
  // Replies to commands and other plain messages carry no request identifier.
  if (!envelope.is_object() || envelope.value("type", Json()) != "request" || !envelope.contains("requestGUID")) {
    return;
  }
  Request request;
  request.object = QString::fromStdString(envelope.value("object", std::string()));
  request.guid = QString::fromStdString(envelope["requestGUID"].get<std::string>());
  request.channel = channel.index;
  const Json& innerText = envelope["data"];
  // The inner object is JSON text inside the envelope's JSON, so it is parsed a second time. If it
  // is no string or does not parse, the request is still recorded, with an empty action.
  request.inner = innerText.is_string() ? Json::parse(innerText.get<std::string>(), nullptr, false) : Json();
  if (request.inner.is_object() && request.inner.contains("action") && request.inner["action"].is_string()) {
    request.action = QString::fromStdString(request.inner["action"].get<std::string>());
  }
  requests_.push_back(request);
  // The timer keeps an index, not a reference, because later requests may move the vector's
  // storage. Requests are never removed, so the index stays right.
  const std::size_t index = requests_.size() - 1;

  const Rule* rule = ruleFor(request.object, request.action);
  if (rule == nullptr || rule->mode_ != Rule::Mode::Answer) {
    return;
  }
  // The data is copied when the request arrives; changing the rule afterwards does not alter an
  // answer already on its way.
  const Json data = rule->data_.value_or(Json());
  // Never inside the send: a real answer is always a later event.
  after(rule->delay_, this, [this, index, data] { answer(index, data); });
}

std::vector<FakeService::Request> FakeService::requests(const QString& object, const QString& action) const {
  std::vector<Request> found;
  for (const Request& r : requests_) {
    if (r.object == object && r.action == action) {
      found.push_back(r);
    }
  }
  return found;
}

int FakeService::count(const QString& object, const QString& action) const {
  return static_cast<int>(requests(object, action).size());
}

Json FakeService::lastInner(const QString& object, const QString& action) const {
  const std::vector<Request> found = requests(object, action);
  if (found.empty()) {
    ADD_FAILURE() << "no request " << object.toStdString() << "/" << action.toStdString();
    return Json();
  }
  return found.back().inner;
}

int FakeService::release(const QString& object, const QString& action, std::optional<Json> data) {
  const Rule* rule = ruleFor(object, action);
  const Json value = data ? *data : (rule && rule->data_ ? *rule->data_ : Json());
  int answered = 0;
  // The size is read again on each pass because an answer may make the link send at once. A new
  // unanswered request of the same kind is then answered in this loop too.
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    if (requests_[i].object == object && requests_[i].action == action && !requests_[i].answered) {
      answer(i, value);
      ++answered;
    }
  }
  return answered;
}

void FakeService::answerLatest(const QString& object, const QString& action, const Json& data) {
  // Counts down without going below zero: with three requests it visits 2, 1 and 0.
  for (std::size_t i = requests_.size(); i-- > 0;) {
    if (requests_[i].object == object && requests_[i].action == action) {
      answer(i, data);
      return;
    }
  }
  ADD_FAILURE() << "no request " << object.toStdString() << "/" << action.toStdString();
}

void FakeService::answerNth(const QString& object, const QString& action, std::size_t n, const Json& data) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    // The counter moves only when object and action both match, as the tests before it cut the
    // expression short. With n = 1 the first match is passed over and the second answered.
    if (requests_[i].object == object && requests_[i].action == action && seen++ == n) {
      answer(i, data);
      return;
    }
  }
  ADD_FAILURE() << "no request " << n << " of " << object.toStdString() << "/" << action.toStdString() << " (" << seen
                << " sent)";
}

void FakeService::answer(std::size_t index, const Json& data) {
  answerRaw(index, QStringLiteral(",\"data\":") + json::dump(data));
}

void FakeService::answerRaw(std::size_t index, const QString& membersAfterGuid) {
  Request& request = requests_.at(index);
  // Marked before the push, so a release() called from within the delivery does not answer it
  // again. It stays marked even when the connection has gone.
  request.answered = true;
  FakeChannel* channel = channels_.created.at(static_cast<std::size_t>(request.channel)).data();
  // An answer on a connection that has gone is lost, as on the wire.
  if (channel == nullptr || !channel->isOpen) {
    return;
  }
  // Both places are filled in one pass, so a "%1" inside the answer's data is left as it is.
  channel->push(QStringLiteral("{\"type\":\"response\",\"requestGUID\":\"%1\"%2}").arg(request.guid, membersAfterGuid));
}

}  // namespace nestbay::testing
