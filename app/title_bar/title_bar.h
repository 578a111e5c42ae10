#pragma once

#include "common/data_classes/data_display.h"
#include "common/server/web_socket.h"
#include "common/task.h"
#include "common/view_link.h"
#include "title_bar/clock.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace nestbay {

class Updater;

// The strip above the main area: the link's status, the update notice, the colour and night icons,
// the display's name, the header between two logos the service can spin, and the clock. Bound to
// one display record object; the service reaches it through five callback slots.
class TitleBar : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(TitleBarModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(nestbay::StatusIcon* statusIcon READ statusIcon CONSTANT)
  Q_PROPERTY(nestbay::Clock* clock READ clock CONSTANT)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(int spinDuration READ spinDuration CONSTANT)
  Q_PROPERTY(qreal titleFontSize READ titleFontSize NOTIFY titleStyleChanged)
  Q_PROPERTY(QColor titleColor READ titleColor CONSTANT)
  Q_PROPERTY(qreal opacity READ opacity NOTIFY opacityChanged)
  Q_PROPERTY(bool colorIconShown READ colorIconShown NOTIFY shownChanged)
  Q_PROPERTY(bool nightIconShown READ nightIconShown NOTIFY shownChanged)
  Q_PROPERTY(bool titleShown READ titleShown NOTIFY shownChanged)
  Q_PROPERTY(bool headerShown READ headerShown NOTIFY shownChanged)
  Q_PROPERTY(bool clockShown READ clockShown NOTIFY shownChanged)
  Q_PROPERTY(bool icon1Shown READ icon1Shown NOTIFY shownChanged)
  Q_PROPERTY(bool icon2Shown READ icon2Shown NOTIFY shownChanged)
  Q_PROPERTY(QString titleText READ titleText NOTIFY titleTextChanged)
  Q_PROPERTY(qreal icon1Turns READ icon1Turns NOTIFY turnsChanged)
  Q_PROPERTY(qreal icon2Turns READ icon2Turns NOTIFY turnsChanged)
  Q_PROPERTY(QString headerText READ headerText CONSTANT)
  Q_PROPERTY(QString webAddress READ webAddress CONSTANT)
  Q_PROPERTY(QString updateNotice READ updateNotice NOTIFY updateNoticeChanged)
  Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY logoSourceChanged)
  Q_PROPERTY(QString offlineText READ offlineText NOTIFY offlineChanged)

 public:
  // The status dot's radius: the medium label size.
  static constexpr qreal kStatusRadius = 12;
  static constexpr int kFadeMs = 1000;
  static constexpr int kSpinMs = 2000;
  static constexpr qreal kTurnsPerSpin = 10;
  static constexpr auto kLogoAsset = "images/nestlogo1.png";

  // Keeps the record, fills its slots and loads the record.
  TitleBar(std::shared_ptr<DataDisplay> record, QObject* parent = nullptr);

  const std::shared_ptr<DataDisplay>& record() const { return record_; }
  StatusIcon* statusIcon() const { return statusIcon_; }
  Clock* clock() const { return clock_; }

  // Makes the bar follow a record; the clock follows the bar's own record, which differs from the
  // argument only between the replacement of the record object and the next page drawing.
  void loadTitleBarData(const DataDisplay& display);

  // Off screen these do nothing, except that the night icon's flag is kept for the next drawing.
  void showColorIcon(bool shown);
  void showNightModeIcon(bool shown);
  void showTitle(bool shown);
  void showHeader(bool shown);
  void showClock(bool shown);
  void showIcon1(bool shown);
  void showIcon2(bool shown);
  void changeFontSize(double multiplier);
  // Hides the title, and shows the new name one fade later.
  Task<void> changeTitleText(QString text);
  void changeOpacity(double opacity);
  void spinIcon1();
  void spinIcon2();

  Q_INVOKABLE void icon1DoubleTapped();
  Q_INVOKABLE void icon2DoubleTapped();

  int fadeDuration() const { return kFadeMs; }
  int spinDuration() const { return kSpinMs; }
  qreal titleFontSize() const;
  QColor titleColor() const { return Qt::white; }
  qreal opacity() const { return opacity_; }
  bool colorIconShown() const { return colorIconShown_; }
  bool nightIconShown() const { return nightIconShown_; }
  bool titleShown() const { return titleShown_; }
  bool headerShown() const { return headerShown_; }
  bool clockShown() const { return clockShown_; }
  bool icon1Shown() const { return icon1Shown_; }
  bool icon2Shown() const { return icon2Shown_; }
  QString titleText() const { return titleText_; }
  qreal icon1Turns() const { return icon1Turns_; }
  qreal icon2Turns() const { return icon2Turns_; }
  QString headerText() const { return QStringLiteral("The Nestbay Board"); }
  QString webAddress() const;
  QString updateNotice() const;
  QUrl logoSource() const;

  // While the board is drawn from stored answers, the bar says since when, in the link dot's
  // place; an invalid time (online) brings the dot back.
  void setOfflineSince(const QDateTime& since);
  // "Offline since HH:MM" in local time, or empty.
  QString offlineText() const;

 Q_SIGNALS:
  void titleStyleChanged();
  void opacityChanged();
  void shownChanged();
  void titleTextChanged();
  void turnsChanged();
  void updateNoticeChanged();
  void logoSourceChanged();
  void offlineChanged();

 private:
  void initFunctions();
  bool onScreen() const { return isAttached() || settingUp_; }
  void setShown(bool& flag, bool shown);

  std::shared_ptr<DataDisplay> record_;
  StatusIcon* statusIcon_;
  Clock* clock_;
  QPointer<Updater> updater_;
  qreal fontSizeMultiplier_ = 1.0;
  qreal opacity_ = 1.0;
  bool colorIconShown_ = false;
  bool nightIconShown_ = false;
  bool titleShown_ = false;
  QString titleText_;
  bool icon1Shown_ = false;
  bool icon2Shown_ = false;
  qreal icon1Turns_ = 0;
  qreal icon2Turns_ = 0;
  bool headerShown_ = false;
  bool clockShown_ = true;
  bool settingUp_ = false;
  QDateTime offlineSince_;
};

}  // namespace nestbay
