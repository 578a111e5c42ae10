#pragma once

#include "common/data_classes/data_joke.h"
#include "common/data_classes/data_widget.h"

#include <QList>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

namespace nestbay {

// A jokes widget's store of jokes not yet shown, first in, first out, refilled from the service
// in batches whenever it runs low. The widget's settings travel with every batch request as its
// filters; the service does the filtering. The store is bounded: a service that answers with more
// jokes than the loop shows (long batches, answers to requests piled up while it was slow) cannot
// grow it without end.
class NestbayJokeManager : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kRefillBelow = 5;
  // Three batches: never reached while the service answers as asked.
  static constexpr std::size_t kStoreMax = 30;
  static constexpr int kTimeoutSeconds = 4;

  // `record` is the tile's own record, kept up to date by the tile, so requests carry the current
  // settings.
  explicit NestbayJokeManager(std::shared_ptr<const DataWidget> record, QObject* parent = nullptr);

  // Asks for a batch when fewer than 5 jokes are left; requests under way do not count.
  void checkJokeCount();
  // Asks for a batch whatever the store holds (the service is back after the store was filled from
  // a kept batch).
  void refill();
  void getJokesFromServer(std::function<void(const QList<DataJoke>&)> answer);
  // The next joke, or an empty one when the store is empty; either way the store is checked.
  DataJoke getJoke();

  std::size_t storedCount() const { return store_.size(); }
  // Batch requests in a row that timed out without an answer; any answer sets it back to 0.
  int unansweredInARow() const { return unanswered_; }

  // An answer's jokes in order; raises an error for anything but an array of objects and nulls.
  static QList<DataJoke> decodeBatch(const QString& answer);

 Q_SIGNALS:
  void unansweredChanged();

 private:
  void countAnswer(const QString& text);
  // Appends a batch's jokes while there is room; the rest are left out with a log line.
  void store(const QList<DataJoke>& jokes);

  std::shared_ptr<const DataWidget> record_;
  std::deque<DataJoke> store_;
  int unanswered_ = 0;
};

}  // namespace nestbay
