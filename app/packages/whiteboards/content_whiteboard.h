#pragma once

#include "common/data_classes/data_list.h"
#include "common/data_classes/data_user.h"
#include "common/main_widget/board_widget/content_view.h"
#include "common/beat.h"
#include "common/task.h"
#include "common/time_source.h"
#include "packages/whiteboards/whiteboard_data.h"

#include <QColor>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace nestbay {

// The family's finger drawings, one list at a time: fetches every list the widget names, shows
// one with its owner above the drawing, turns to the next every 10 s when there are several, and
// applies strokes, clearings and owner changes the service pushes.
class ContentWhiteboard : public nestbay::ContentView {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentWhiteboardModel)
  QML_UNCREATABLE("made by the tile")
  Q_PROPERTY(bool shown READ isShown NOTIFY changed)
  Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool error READ hasError NOTIFY changed)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
  Q_PROPERTY(QString userName READ userName NOTIFY changed)
  Q_PROPERTY(QString userPicture READ userPicture NOTIFY changed)
  Q_PROPERTY(QUrl pictureUrl READ pictureUrl NOTIFY changed)
  Q_PROPERTY(int cellsWide READ cellsWide NOTIFY changed)
  Q_PROPERTY(int cellsHigh READ cellsHigh NOTIFY changed)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

 public:
  static constexpr milliseconds kFade{750};
  static constexpr milliseconds kDwell{10000};
  static constexpr milliseconds kLoadTimeout{15000};
  static constexpr milliseconds kRetryAfterError{10000};
  static constexpr milliseconds kRequestGap{20};
  // The list type whose whiteboard exists before anyone has drawn on it.
  static constexpr int kWhiteboardListType = 5;

  explicit ContentWhiteboard(RecordHolder* holder, QObject* parent = nullptr);

  QUrl viewSource() const override { return viewUrl(QStringLiteral("packages/whiteboards/ContentWhiteboard.qml")); }
  // Ignored until the content has started.
  void processCommand(const Json& command) override;
  void fetchAgain() override;

  bool isShown() const { return shown_; }
  bool isLoading() const { return loading_; }
  bool hasError() const { return error_; }
  // Follows the record's colour.
  QColor textColor() const { return holder()->textColor(); }
  QString userName() const { return currentUser_.name; }
  QString userPicture() const { return currentUser_.picture; }
  QUrl pictureUrl() const;
  int cellsWide() const;
  int cellsHigh() const;
  // The view's fade of `shown`; a glide is over within it, so a fade out has ended before the next
  // load, which waits kFade.
  int fadeDuration() const { return static_cast<int>(kFade.count()); }

  const DataList& currentList() const { return currentList_; }
  const DataUser& currentUser() const { return currentUser_; }
  const WhiteboardDrawing& currentPoints() const { return *currentPoints_; }
  // What the canvas paints: replaced or emptied when another whiteboard comes on screen or the
  // shown one is cleared (drawingChanged), grown in place by pushed strokes (strokesAdded).
  std::shared_ptr<const WhiteboardDrawing> drawing() const { return currentPoints_; }
  const std::vector<WhiteboardData>& allWhiteboards() const { return all_; }
  bool isRotating() const { return dwellTimer_ != 0; }

  void loadData();
  void receiveCommand(const Json& command);

 Q_SIGNALS:
  void changed();
  void drawingChanged();
  void strokesAdded();

 protected:
  void start() override;
  void takeRecord(const DataWidget& record) override;

 private:
  Task<void> applyRecord(std::shared_ptr<DataWidget> record);
  void clearData();
  Task<void> getWhiteboardDataFromServer(Json ids, quint64 load);
  // Whether the answer was whole and gave a whiteboard.
  bool answerReceived(const QString& answer, std::size_t request, quint64 load);
  // Adds the answer's whiteboards; `taken` counts those it added or grew, also when it fails later.
  void takeAnswer(const Json& answer, int& taken);
  // A list's request has its answer, or none came: a list that gave no whiteboard is left out.
  void settle(std::size_t request, bool gaveWhiteboard);
  void loadComplete();
  // The listed ids that have a whiteboard, each once, in their order in the settings.
  std::vector<qint64> rotation() const;
  void getServerDataTimedOut(quint64 load);
  Task<void> retryAfterError(quint64 load);
  void loadWhiteboard();
  void startDwell();
  void stopDwell();
  void loadDwell();
  qint64 getNextIntForDwell() const;
  Task<void> loadListData(qint64 listId);
  void loadFromAllDataIntoCurrent(qint64 listId);

  void nameChanged(const Json& data);
  void pictureChanged(const Json& data);
  void addStrokes(const Json& data);
  void clearStrokes(const Json& data);

  void setShown(bool shown);
  void redraw() { Q_EMIT changed(); }

  bool shown_ = false;
  bool loading_ = true;
  bool error_ = false;
  DataList currentList_;
  DataUser currentUser_;
  std::shared_ptr<WhiteboardDrawing> currentPoints_ = std::make_shared<WhiteboardDrawing>();
  std::vector<WhiteboardData> all_;
  // The lists asked for in this load, each once, and whether each has had its answer (or time-out).
  std::vector<Json> requested_;
  std::vector<bool> settled_;
  // Each load has its number; answers and timers of an older load find a newer one and do nothing.
  quint64 load_ = 0;
  TimeSource::TimerId dwellTimer_ = 0;
  TimeSource::TimerId loadTimer_ = 0;
};

}  // namespace nestbay
