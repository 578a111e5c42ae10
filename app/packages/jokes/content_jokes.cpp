/*
 * Plays jokes in a loop built from delayed calls and count-down callbacks. jokeLoop() takes a joke
 * from the manager and passes it to showPart1(), whose count-down ends in showPart2(); a two-part
 * joke goes on through part2Completed(), and both ways lead back to jokeLoop(). Record changes run
 * beside the loop and leave its phase alone. start() has to come first, since it makes the manager
 * the loop reads from.
 */
#include "packages/jokes/content_jokes.h"

#include "common/log.h"

namespace nestbay {

const std::array<const char*, 6> ContentJokes::kFilterKeys{"nsfw",   "religious", "political",
                                                           "racist", "sexist",    "explicit"};

ContentJokes::ContentJokes(RecordHolder* holder, QObject* parent) : ContentView(holder, parent) {
  countDown_ = new AnswerTimer(this);
  shownData_ = holder->record()->data;
  recordReplaced();
  connect(holder, &RecordHolder::recordChanged, this, &ContentJokes::recordReplaced);
}

void ContentJokes::start() {
  // The manager follows the tile's own record, which the tile keeps current.
  manager_ = new NestbayJokeManager(holder()->record(), this);
  // Connected before the first request, so that no change of the unanswered count is missed.
  connect(manager_, &NestbayJokeManager::unansweredChanged, this, &ContentJokes::checkNoJokes);
  manager_->checkJokeCount();
  after(kFirstJoke, [this] { jokeLoop(); });
}

void ContentJokes::fetchAgain() {
  if (manager_ != nullptr) {
    manager_->refill();
  }
}

int ContentJokes::countFilters(const QString& data) {
  Json settings;
  try {
    settings = json::parseObject(data);
  } catch (const std::exception&) {
    return 0;
  }
  int count = 0;
  for (const char* key : kFilterKeys) {
    const auto it = settings.find(key);
    // The type is tested before the value because a setting may hold a number or text: {"nsfw":
    // true, "racist": 1, "sexist": false} counts 1.
    if (it != settings.end() && it->is_boolean() && it->get<bool>()) {
      ++count;
    }
  }
  return count;
}

void ContentJokes::recordReplaced() {
  // A colour that raises an error is logged and leaves the count-down's colour as it was; the
  // filter count is still brought up to date.
  try {
    countDown_->setTextColor(holder()->textColor());
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
  const int count = countFilters(holder()->record()->data);
  if (count != filterCount_) {
    filterCount_ = count;
    Q_EMIT filterCountChanged();
  }
}

void ContentJokes::updateWidgetData(const DataWidget& record) {
  if (&record == holder()->record().get()) {
    return;
  }
  if (record.data == shownData_) {
    holder()->setRecord(std::make_shared<DataWidget>(record));
    return;
  }
  shownData_ = record.data;
  setVisible(false);
  holder()->setRecord(std::make_shared<DataWidget>(record));
  after(milliseconds(kFadeMs), [this] { setVisible(true); });
}

void ContentJokes::checkNoJokes() {
  // Needs an empty joke already taken by the loop, so three time-outs before the first joke is due
  // show nothing yet.
  const bool none = showingEmptyJoke_ && manager_->unansweredInARow() >= kNoJokesAfter;
  // Once shown, it stays until a joke comes: an answer alone brings no joke onto the screen.
  if (none && !noJokes_) {
    noJokes_ = true;
    log(QStringLiteral("No jokes right now: %1 joke requests in a row went unanswered")
            .arg(manager_->unansweredInARow()));
    Q_EMIT noJokesChanged();
  } else if (!showingEmptyJoke_ && noJokes_) {
    noJokes_ = false;
    Q_EMIT noJokesChanged();
  }
}

void ContentJokes::jokeLoop() {
  const DataJoke joke = manager_->getJoke();
  // An empty store yields a default joke. The flag must be set before checkNoJokes() reads it.
  showingEmptyJoke_ = joke == DataJoke();
  checkNoJokes();
  // A view shows the new texts together with the category, in one redraw; while none shows the
  // content they are not taken.
  if (isAttached()) {
    setupText_ = joke.setup;
    deliveryText_ = joke.delivery;
  }
  showPart1(joke);
}

void ContentJokes::showPart1(const DataJoke& joke) {
  category_ = joke.category;
  // One signal covers the category and both texts, which is why jokeLoop() sets the texts before
  // it comes here.
  Q_EMIT jokeChanged();
  if (joke.isSingle()) {
    countDown_->setPrefix(QStringLiteral("Next Joke In"));
    // The joke is copied into the callback, because the reference ends long before the count does.
    countDown_->setCallback([this, joke] { showPart2(joke); });
    countDown_->start(11);
  } else {
    countDown_->setPrefix(QStringLiteral("Answer In "));
    countDown_->setCallback([this, joke] { showPart2(joke); });
    countDown_->start(7);
  }
  after(milliseconds(kRevealMs), [this] {
    countDown_->show();
    setSetupShown(true);
  });
}

void ContentJokes::showPart2(const DataJoke& joke) {
  if (joke.isSingle()) {
    setSetupShown(false);
    // The delay also lets the count-down finish its tick: jokeLoop() leads to a new callback and a
    // new count, and the old callback is still running here.
    after(milliseconds(2 * kRevealMs), [this] { jokeLoop(); });
    return;
  }
  // The answer comes once the count-down line has faded out.
  after(milliseconds(AnswerTimer::kFadeMs), [this] {
    countDown_->setPrefix(QStringLiteral("Next Joke In"));
    countDown_->setCallback([this] { part2Completed(); });
    countDown_->start(7);
    after(milliseconds(kRevealMs), [this] {
      countDown_->show();
      setDeliveryShown(true);
    });
  });
}

void ContentJokes::part2Completed() {
  setSetupShown(false);
  setDeliveryShown(false);
  after(milliseconds(2 * kRevealMs), [this] { jokeLoop(); });
}

void ContentJokes::setVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT visibleChanged();
  }
}

void ContentJokes::setSetupShown(bool shown) {
  if (setupShown_ != shown) {
    setupShown_ = shown;
    Q_EMIT setupShownChanged();
  }
}

void ContentJokes::setDeliveryShown(bool shown) {
  if (deliveryShown_ != shown) {
    deliveryShown_ = shown;
    Q_EMIT deliveryShownChanged();
  }
}

}  // namespace nestbay
