#include "common/main_widget/main_widget.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/err_widget/err_widget.h"
#include "common/main_widget/register_widget/register_widget.h"

namespace nestbay {

MainWidget::MainWidget(QObject* parent) : ViewedModel(parent) {
  callbacks().changeMainWidget.fill(this, [this](const QString& name) { changeMainWidget(name).detach(); });
}

Task<void> MainWidget::changeMainWidget(QString name) {
  try {
    putInPlace(name);
    if (!isAttached()) {
      co_return;
    }
    setVisible(false);
    co_await wait(milliseconds(kFadeMs));
    setVisible(true);
  } catch (...) {
    // A failed switch leaves the area as it is; there is nothing to tell the family.
  }
}

void MainWidget::putInPlace(const QString& name) {
  if (screen_ && screen_->kind() == name) {
    return;
  }
  Screen* next = nullptr;
  if (name == QLatin1String("error")) {
    next = new ErrWidget(this);
  } else if (name == QLatin1String("board")) {
    next = new BoardWidget(this);
  } else if (name == QLatin1String("register")) {
    next = new RegisterWidget(this);
  } else {
    return;
  }
  if (screen_) {
    // Its view may still hold it until the next frame.
    screen_->deleteLater();
  }
  screen_ = next;
  log(QStringLiteral("Main screen: ") + name);
  Q_EMIT screenChanged();
}

void MainWidget::setVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT visibleChanged();
  }
}

}  // namespace nestbay
