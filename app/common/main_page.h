#pragma once

#include "common/appearance.h"
#include "common/main_widget/main_widget.h"
#include "common/task.h"
#include "title_bar/title_bar.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace nestbay {

// The program's one page: title bar above the main area, under the loading overlay. It runs the
// start-up sequence and the restart.
class MainPage : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MainPageModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(nestbay::LoadingOverlay* overlay READ overlay CONSTANT)
  Q_PROPERTY(nestbay::MainWidget* mainWidget READ mainWidget CONSTANT)
  Q_PROPERTY(nestbay::TitleBar* titleBar READ titleBar NOTIFY titleBarChanged)

 public:
  // Becomes the navigator key's page, fills redrawMainPage and restartBoardApp and starts init.
  explicit MainPage(QObject* parent = nullptr);

  // Each drawing of the page (also after a resize): the spacing scale, and a new title bar when
  // the display record object was replaced.
  Q_INVOKABLE void draw();

  static constexpr milliseconds kStartRetryInterval{60000};

  Task<void> init();
  Task<void> restartApp();

  LoadingOverlay* overlay() const { return overlay_; }
  MainWidget* mainWidget() const { return mainWidget_; }
  TitleBar* titleBar() const { return titleBar_; }

 Q_SIGNALS:
  void titleBarChanged();
  // Asks the view to draw the page again (it calls draw()).
  void redrawRequested();

 private:
  Task<void> finishStart();
  Task<void> retryFailedStart();
  bool showsErrorScreen() const;
  // A display that was paired starts on its kept board when its first connection fails; false
  // when nothing was kept (never paired), or the setting is off.
  bool showKeptBoard();

  bool retrying_ = false;
  bool showsKeptBoard_ = false;
  LoadingOverlay* overlay_;
  MainWidget* mainWidget_;
  QPointer<TitleBar> titleBar_;
};

}  // namespace nestbay
