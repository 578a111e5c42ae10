#pragma once

#include "common/data_classes/data_joke.h"
#include "common/main_widget/board_widget/content_view.h"
#include "common/time_source.h"
#include "packages/jokes/answer_timer.h"
#include "packages/jokes/nestbay_joke_manager.h"

#include <QtQml/qqmlregistration.h>

#include <array>

namespace nestbay {

// A jokes tile: an endless loop that takes the next joke, unfolds its set-up, counts down to the
// punch line, fades it in, counts down to the next joke and folds both away. A one-part joke has
// no punch line. The top line shows the category and how many content filters are on.
class ContentJokes : public nestbay::ContentView {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentJokesModel)
  QML_UNCREATABLE("made by the tile")
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(int revealDuration READ revealDuration CONSTANT)
  Q_PROPERTY(QString category READ category NOTIFY jokeChanged)
  Q_PROPERTY(QString setupText READ setupText NOTIFY jokeChanged)
  Q_PROPERTY(QString deliveryText READ deliveryText NOTIFY jokeChanged)
  // Where the reveal animations head: the set-up unfolds to 1, the punch line fades in to 1.
  Q_PROPERTY(bool setupShown READ setupShown NOTIFY setupShownChanged)
  Q_PROPERTY(bool deliveryShown READ deliveryShown NOTIFY deliveryShownChanged)
  Q_PROPERTY(int filterCount READ filterCount NOTIFY filterCountChanged)
  Q_PROPERTY(nestbay::AnswerTimer* countDown READ countDown CONSTANT)
  // No jokes came for a while: one line says so instead of empty boxes.
  Q_PROPERTY(bool noJokes READ noJokes NOTIFY noJokesChanged)

 public:
  static constexpr int kFadeMs = 750;
  static constexpr int kRevealMs = 1000;
  static constexpr milliseconds kFirstJoke{2000};
  // Unanswered batch requests in a row after which an empty joke is shown as "No jokes right now".
  static constexpr int kNoJokesAfter = 3;
  // The six settings that switch a content filter on when they are JSON true.
  static const std::array<const char*, 6> kFilterKeys;

  explicit ContentJokes(RecordHolder* holder, QObject* parent = nullptr);

  QUrl viewSource() const override { return viewUrl(QStringLiteral("packages/jokes/ContentJokes.qml")); }
  // A jokes tile takes no pushed commands: the base ignores them.

  // The same settings only swap the record; new settings fade the content out and back in.
  void updateWidgetData(const DataWidget& record);

  // How many of the filters a widget's settings switch on; 0 for settings that are not an object.
  static int countFilters(const QString& data);

  bool isVisible() const { return visible_; }
  int fadeDuration() const { return kFadeMs; }
  int revealDuration() const { return kRevealMs; }
  QString category() const { return category_; }
  QString setupText() const { return setupText_; }
  QString deliveryText() const { return deliveryText_; }
  bool setupShown() const { return setupShown_; }
  bool deliveryShown() const { return deliveryShown_; }
  int filterCount() const { return filterCount_; }
  bool noJokes() const { return noJokes_; }
  AnswerTimer* countDown() const { return countDown_; }
  NestbayJokeManager* manager() const { return manager_; }
  void fetchAgain() override;

 Q_SIGNALS:
  void visibleChanged();
  void jokeChanged();
  void setupShownChanged();
  void deliveryShownChanged();
  void filterCountChanged();
  void noJokesChanged();

 protected:
  // The first request at once, the first joke 2 s later.
  void start() override;
  void takeRecord(const DataWidget& record) override { updateWidgetData(record); }

 private:
  void jokeLoop();
  void showPart1(const DataJoke& joke);
  void showPart2(const DataJoke& joke);
  void part2Completed();
  void recordReplaced();
  // Shows "No jokes right now" while the joke on screen is empty and the service has not answered.
  void checkNoJokes();

  void setVisible(bool visible);
  void setSetupShown(bool shown);
  void setDeliveryShown(bool shown);

  NestbayJokeManager* manager_ = nullptr;
  AnswerTimer* countDown_ = nullptr;
  // The settings the content is drawn with; the tile writes new ones into its record before it
  // tells us, so a change is found against these.
  QString shownData_;
  bool visible_ = true;
  QString category_;
  QString setupText_;
  QString deliveryText_;
  bool setupShown_ = false;
  bool deliveryShown_ = false;
  int filterCount_ = 0;
  bool showingEmptyJoke_ = false;
  bool noJokes_ = false;
};

}  // namespace nestbay
