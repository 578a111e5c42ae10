#include "common/my_app.h"

#include "common/appearance.h"
#include "common/board.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/log.h"
#include "common/main_page.h"
#include "common/main_widget/main_widget.h"
#include "common/main_widget/register_widget/register_widget.h"
#include "common/view_link.h"
#include "common/main_widget/screen.h"
#include "common/server/tls.h"
#include "common/server/web_socket.h"
#include "common/settings.h"
#include "packages/common/network_pictures.h"
#include "packages/weather/scroll_ticker.h"
#include "packages/whiteboards/content_whiteboard.h"
#include "packages/whiteboards/finger_canvas.h"
#include "title_bar/title_bar.h"
#include "packages/common/circle_image.h"
#include "title_bar/clock.h"

#include <QQmlComponent>

namespace nestbay {

void registerQmlTypes() {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  const char* uri = "Nestbay";
  // One theme object for every engine (the program has one; view tests make several).
  qmlRegisterSingletonType<Appearance>(uri, 1, 0, "Theme", [](QQmlEngine*, QJSEngine*) -> QObject* {
    QQmlEngine::setObjectOwnership(&Appearance::instance(), QQmlEngine::CppOwnership);
    return &Appearance::instance();
  });
  qmlRegisterSingletonType<BoardMetrics>(uri, 1, 0, "Board", [](QQmlEngine*, QJSEngine*) -> QObject* {
    QQmlEngine::setObjectOwnership(&BoardMetrics::instance(), QQmlEngine::CppOwnership);
    return &BoardMetrics::instance();
  });
  qmlRegisterUncreatableType<BoardWidget>(uri, 1, 0, "BoardWidgetModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<WidgetContainer>(uri, 1, 0, "WidgetContainerModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<WidgetContent>(uri, 1, 0, "WidgetContentModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<ContentView>(uri, 1, 0, "ContentViewModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<RecordHolder>(uri, 1, 0, "RecordHolderModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<RegisterWidget>(uri, 1, 0, "RegisterWidgetModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<RegisterStep>(uri, 1, 0, "RegisterStepModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<CountDown>(uri, 1, 0, "CountDownModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<MainPage>(uri, 1, 0, "MainPageModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<MainWidget>(uri, 1, 0, "MainWidgetModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<LoadingOverlay>(uri, 1, 0, "LoadingOverlayModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<Screen>(uri, 1, 0, "ScreenModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<TitleBar>(uri, 1, 0, "TitleBarModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<StatusIcon>(uri, 1, 0, "StatusIconModel", QStringLiteral("made by the app"));
  qmlRegisterUncreatableType<Clock>(uri, 1, 0, "ClockModel", QStringLiteral("made by the app"));
  qmlRegisterType<CircleImage>(uri, 1, 0, "CircleImage");
  qmlRegisterUncreatableType<ContentWhiteboard>(uri, 1, 0, "ContentWhiteboard", QStringLiteral("made by the app"));
  qmlRegisterType<FingerCanvas>(uri, 1, 0, "FingerCanvas");
  qmlRegisterType<ScrollTicker>(uri, 1, 0, "ScrollTicker");
  qmlRegisterType<ViewLink>(uri, 1, 0, "ViewLink");
  qmlRegisterUncreatableType<ViewedModel>(uri, 1, 0, "ViewedModel", QStringLiteral("made by the app"));
}

MyApp::MyApp(QQuickWindow* window, QObject* parent)
    : QObject(parent), pictures_(std::make_unique<NetworkPictures>(verifiedTls(settings().caFile))), page_(new MainPage(this)) {
  engine_.setNetworkAccessManagerFactory(pictures_.get());
  registerQmlTypes();
  // Every view finds its siblings in one folder and the theme without an import line.
  engine_.addImportPath(QStringLiteral("qrc:/nestbay"));
  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/nestbay/MyApp.qml")));
  QObject* created = component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue(page_)}});
  root_.reset(qobject_cast<QQuickItem*>(created));
  if (!root_) {
    delete created;
    log(QStringLiteral("The page could not be built: ") + component.errorString());
    return;
  }
  root_->setParentItem(window->contentItem());
  auto fit = [this, window] { root_->setSize(window->contentItem()->size()); };
  QObject::connect(window->contentItem(), &QQuickItem::widthChanged, this, fit);
  QObject::connect(window->contentItem(), &QQuickItem::heightChanged, this, fit);
  fit();
}

MyApp::~MyApp() = default;

}  // namespace nestbay
