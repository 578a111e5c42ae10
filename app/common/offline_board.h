#pragma once

#include "common/answer_store.h"
#include "common/json.h"
#include "common/time_source.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace nestbay {

// A board that outlives the network: the last good answer of every content request and the
// pictures that loaded, and whether the board now shows what was kept. While it does, the title
// bar says since when ("Offline since HH:MM" in the link dot's place). It is offline from the
// moment the link goes down under a board, or a content draws from a kept answer because the
// service did not answer in time; it is back when the link is up again (every tile then fetches
// anew, spread over 10 s so a panel coming back does not burst) or, with the link up all along,
// when a fresh answer comes.
class OfflineBoard : public QObject {
  Q_OBJECT

 public:
  static constexpr milliseconds kRefetchSpread{10000};

  OfflineBoard(std::unique_ptr<AnswerStore> answers, std::unique_ptr<AnswerStore> pictures, QObject* parent = nullptr);
  ~OfflineBoard() override;

  // The stores beside the preference store, when the setting is on; made the process-wide one.
  static void open(const QString& dataDir);

  AnswerStore& answers() { return *answers_; }
  AnswerStore& pictures() { return *pictures_; }

  bool isOffline() const { return since_.isValid(); }
  // When the board went offline (UTC), or invalid.
  QDateTime since() const { return since_; }

  // The board draws from what was kept: offline from now on, if it was not already.
  void wentOffline();
  // A fresh answer came: back, if the link is up.
  void answered();
  // The link's new state.
  void linkChanged(int status);

  // The display record's request for this device, as the link sends it at every connection.
  static Json displayRecordRequest(const QString& guid);
  static QString displayRecordKey(const QString& guid);

 Q_SIGNALS:
  void offlineChanged();

 private:
  void setSince(const QDateTime& since);
  void refetchAll();

  std::unique_ptr<AnswerStore> answers_;
  std::unique_ptr<AnswerStore> pictures_;
  QDateTime since_;
};

// The process-wide one; nullptr when the setting is off or the stores were not opened.
OfflineBoard* offlineBoard();
void setOfflineBoard(std::unique_ptr<OfflineBoard> board);

// Where an answer handed to a kept request's asker came from.
enum class AnswerFrom { Service, Store };
// Gets the answer as the link gives it (or a kept one, marked so); returns whether it could use
// it. Only a fresh answer that it could use is kept.
using KeptAnswerHandler = std::function<bool(const QString& answer, AnswerFrom from)>;

// A content's request through the link (`NestbayWebSocket::request`), whose good answers are kept
// under the request's object and inner object (without its identifier and the members named in
// `ignoring`). While the link is down the kept answer is handed over at once and nothing is sent;
// when the service does not answer in time the kept answer takes the place of "TIMEOUT" and the
// empty text. Without a kept answer, or with the setting off, it is the link's request as it is.
void requestKept(const QString& object, const Json& inner, KeptAnswerHandler handler, int timeoutSeconds = 5,
                 std::initializer_list<std::string_view> ignoring = {});

}  // namespace nestbay
