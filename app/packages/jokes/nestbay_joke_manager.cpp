/*
 * Keeps a queue of jokes filled from the service. getJoke() checks the level after taking a joke,
 * and a low store sends a request whose answer comes back through a callback to store(). An answer
 * is first counted by countAnswer() and then decoded; a batch that cannot be decoded is logged and
 * leaves the store as it was.
 */
#include "packages/jokes/nestbay_joke_manager.h"

#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/offline_board.h"
#include "common/server/web_socket.h"

#include <QPointer>

#include <algorithm>

namespace nestbay {

NestbayJokeManager::NestbayJokeManager(std::shared_ptr<const DataWidget> record, QObject* parent)
    : QObject(parent), record_(std::move(record)) {}

void NestbayJokeManager::checkJokeCount() {
  if (store_.size() < kRefillBelow) {
    getJokesFromServer([this](const QList<DataJoke>& jokes) { store(jokes); });
  }
}

void NestbayJokeManager::store(const QList<DataJoke>& jokes) {
  // The inner min keeps the unsigned subtraction from wrapping if the store were ever above the
  // limit. With 28 jokes stored and a batch of 10, room is 2, so 2 are appended and 8 left out.
  const std::size_t room = kStoreMax - std::min(kStoreMax, store_.size());
  const auto taken = static_cast<qsizetype>(std::min(room, static_cast<std::size_t>(jokes.size())));
  store_.insert(store_.end(), jokes.begin(), jokes.begin() + taken);
  if (taken < jokes.size()) {
    log(QStringLiteral("The joke store is full (%1 jokes): %2 jokes of a batch left out")
            .arg(kStoreMax)
            .arg(jokes.size() - taken));
  }
}

void NestbayJokeManager::getJokesFromServer(std::function<void(const QList<DataJoke>&)> answer) {
  try {
    Json inner = Json::object();
    inner["object"] = "joke";
    inner["action"] = "get10";
    // The settings go out as one JSON string, not as a nested object.
    inner["filters"] = record_->data.toStdString();
    if (!deviceGuid().isEmpty()) {
      inner["guid"] = deviceGuid().toStdString();
    }
    // An answer that arrives after the widget went is dropped.
    QPointer<NestbayJokeManager> self(this);
    requestKept(
        QStringLiteral("joke"), inner,
        [self, answer = std::move(answer)](const QString& text, AnswerFrom) {
          if (!self) {
            return false;
          }
          // Counted before decoding, so a text that is not a valid batch still ends a run of
          // time-outs.
          self->countAnswer(text);
          QList<DataJoke> jokes;
          try {
            jokes = decodeBatch(text);
          } catch (const std::exception& e) {
            logError(e);
            return false;
          }
          answer(jokes);
          return !jokes.isEmpty();
        },
        kTimeoutSeconds);
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

void NestbayJokeManager::countAnswer(const QString& text) {
  // A time-out delivers "TIMEOUT" and then the empty text: the second says nothing more.
  if (text.isEmpty()) {
    return;
  }
  const int unanswered = text == QLatin1String("TIMEOUT") ? unanswered_ + 1 : 0;
  if (unanswered != unanswered_) {
    unanswered_ = unanswered;
    Q_EMIT unansweredChanged();
  }
}

QList<DataJoke> NestbayJokeManager::decodeBatch(const QString& answer) {
  const Json batch = json::parse(answer);
  if (!batch.is_array()) {
    fail(QStringLiteral("The jokes answer must be a JSON array, not %1").arg(QString::fromLatin1(batch.type_name())));
  }
  QList<DataJoke> jokes;
  jokes.reserve(static_cast<qsizetype>(batch.size()));
  for (const Json& element : batch) {
    // An element that raises an error costs the whole batch, since the list is returned after the
    // loop.
    jokes.append(DataJoke(element));
  }
  return jokes;
}

void NestbayJokeManager::refill() {
  getJokesFromServer([this](const QList<DataJoke>& jokes) { store(jokes); });
}

DataJoke NestbayJokeManager::getJoke() {
  if (store_.empty()) {
    checkJokeCount();
    return DataJoke();
  }
  DataJoke joke = std::move(store_.front());
  store_.pop_front();
  // The level is tested after the pop: with five stored, four remain and a request goes out.
  checkJokeCount();
  return joke;
}

}  // namespace nestbay
