/*
 * Keeps the state the title bar's view binds to, and sends a change signal when a value really
 * changes. The constructor loads the display record once; later changes come in through the
 * callback slots, which call the same methods. Most setters drop a request made while the bar is
 * off screen, so a fresh load is what brings the state up to date again. The night icon, the
 * opacity and the offline time are kept regardless.
 */
#include "title_bar/title_bar.h"

#include "common/appearance.h"
#include "common/globals.h"
#include "common/settings.h"
#include "common/updater.h"

namespace nestbay {

TitleBar::TitleBar(std::shared_ptr<DataDisplay> record, QObject* parent)
    : ViewedModel(parent),
      record_(std::move(record)),
      statusIcon_(ws().getStatusIconWidget(kStatusRadius)),
      clock_(new Clock(this)),
      updater_(updater()) {
  // Without an updater there is nothing to connect, and updateNotice() gives an empty text.
  if (updater_) {
    connect(updater_, &Updater::updateNoticeChanged, this, &TitleBar::updateNoticeChanged);
  }
  connect(&Appearance::instance(), &Appearance::assetsPathChanged, this, &TitleBar::logoSourceChanged);
  initFunctions();
  // The page makes a bar only to show it at once, so its set-up counts as on screen even though
  // the view attaches a moment later.
  settingUp_ = true;
  loadTitleBarData(*record_);
  settingUp_ = false;
}

void TitleBar::initFunctions() {
  CallbackSlots& slots = callbacks();
  slots.loadTitleBarData.fill(this, [this](const DataDisplay& display) { loadTitleBarData(display); });
  slots.showNightModeIcon.fill(this, [this](bool shown) { showNightModeIcon(shown); });
  slots.spinIcon1.fill(this, [this] { spinIcon1(); });
  slots.spinIcon2.fill(this, [this] { spinIcon2(); });
  slots.changeOpacity.fill(this, [this](double opacity) { changeOpacity(opacity); });
}

void TitleBar::loadTitleBarData(const DataDisplay& display) {
  changeFontSize(display.fontSizeTitle);
  showColorIcon(display.isDoingRandomBgColor);
  showNightModeIcon(display.nightModeEnabled);
  // This must come before showTitle: it hides the title first, so in the opposite order a title
  // that should show would stay hidden.
  changeTitleText(display.name).detach();
  showTitle(display.showTitle);
  showHeader(true);
  showClock(record_->showTimeDate);
  showIcon1(true);
  showIcon2(true);
}

// Takes the flag by reference so that one check serves six flags. An unchanged flag sends nothing,
// and all flags share one signal.
void TitleBar::setShown(bool& flag, bool shown) {
  if (!onScreen() || flag == shown) {
    return;
  }
  flag = shown;
  Q_EMIT shownChanged();
}

void TitleBar::showColorIcon(bool shown) { setShown(colorIconShown_, shown); }
void TitleBar::showTitle(bool shown) { setShown(titleShown_, shown); }
void TitleBar::showHeader(bool shown) { setShown(headerShown_, shown); }
void TitleBar::showClock(bool shown) { setShown(clockShown_, shown); }
void TitleBar::showIcon1(bool shown) { setShown(icon1Shown_, shown); }
void TitleBar::showIcon2(bool shown) { setShown(icon2Shown_, shown); }

void TitleBar::showNightModeIcon(bool shown) {
  // The night tick calls this every second, on screen or not; a bar shown later starts right.
  if (nightIconShown_ != shown) {
    nightIconShown_ = shown;
    Q_EMIT shownChanged();
  }
}

void TitleBar::changeFontSize(double multiplier) {
  if (!onScreen() || fontSizeMultiplier_ == multiplier) {
    return;
  }
  fontSizeMultiplier_ = multiplier;
  Q_EMIT titleStyleChanged();
}

qreal TitleBar::titleFontSize() const { return type_scale::kTitleMedium * fontSizeMultiplier_; }

// The text is taken by value because it is used after the wait, when the caller's record may have
// changed or gone. If no view is attached by then, the new name is dropped.
Task<void> TitleBar::changeTitleText(QString text) {
  showTitle(false);
  co_await wait(milliseconds(kFadeMs));
  if (isAttached() && titleText_ != text) {
    titleText_ = text;
    Q_EMIT titleTextChanged();
  }
  // The shown flag stays as it was asked for meanwhile: loadTitleBarData sets it right after
  // calling this, so "show_title" takes effect at once and only the name waits.
}

void TitleBar::changeOpacity(double opacity) {
  if (opacity_ != opacity) {
    opacity_ = opacity;
    Q_EMIT opacityChanged();
  }
}

void TitleBar::spinIcon1() {
  if (onScreen()) {
    // Turns add up and are not reset, so each spin gives the view a new target: 0, 10, 20.
    icon1Turns_ += kTurnsPerSpin;
    Q_EMIT turnsChanged();
  }
}

void TitleBar::spinIcon2() {
  if (onScreen()) {
    icon2Turns_ += kTurnsPerSpin;
    Q_EMIT turnsChanged();
  }
}

void TitleBar::icon1DoubleTapped() {
  if (Updater* driver = updater()) {
    driver->update().detach();
  }
}

void TitleBar::icon2DoubleTapped() {}

QString TitleBar::webAddress() const { return settings().productWebAddress(); }

QString TitleBar::updateNotice() const { return updater_ ? updater_->updateNotice() : QString(); }

void TitleBar::setOfflineSince(const QDateTime& since) {
  // Two invalid times both mean online, so going from one to the other is no change.
  if (since == offlineSince_ || (!since.isValid() && !offlineSince_.isValid())) {
    return;
  }
  offlineSince_ = since;
  Q_EMIT offlineChanged();
}

QString TitleBar::offlineText() const {
  if (!offlineSince_.isValid()) {
    return {};
  }
  // Shows the local time only: 18:05 UTC reads "Offline since 20:05" two hours east of UTC.
  return QStringLiteral("Offline since ") + offlineSince_.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QUrl TitleBar::logoSource() const { return Appearance::instance().assetUrl(QString::fromLatin1(kLogoAsset)); }

}  // namespace nestbay
