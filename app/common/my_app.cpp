/*
 * Builds the QML engine, loads the root view with the page model as its initial property, and
 * keeps that view as large as the window's content.
 */
#include "common/my_app.h"

#include "common/log.h"
#include "common/main_page.h"
#include "common/server/tls.h"
#include "common/settings.h"
#include "common/view_link.h"
#include "packages/common/network_pictures.h"

#include <QQmlComponent>

// Made by the QML module's build step: registers the models and views under "Nestbay".
void qml_register_types_Nestbay();

namespace nestbay {

void registerQmlTypes() {
  static bool done = false;
  if (!done) {
    done = true;
    qml_register_types_Nestbay();
  }
}

void prepareEngine(QQmlEngine& engine) {
  registerQmlTypes();
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

MyApp::MyApp(QQuickWindow* window, QObject* parent)
    : QObject(parent),
      pictures_(std::make_unique<NetworkPictures>(verifiedTls(settings().caFile))),
      page_(new MainPage(this)) {
  // Installed before anything is loaded, so that the engine's network access goes through it from
  // the start.
  engine_.setNetworkAccessManagerFactory(pictures_.get());
  prepareEngine(engine_);
  QQmlComponent component(&engine_, viewUrl(QStringLiteral("common/MyApp.qml")));
  QObject* created = component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue(page_)}});
  root_.reset(qobject_cast<QQuickItem*>(created));
  if (!root_) {
    // Deletes an object that is not a QQuickItem; when creation itself failed this is null and
    // does nothing.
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

// Defaulted here, where NetworkPictures is complete, as unique_ptr needs. Members go in reverse
// order, root_ before its engine.
MyApp::~MyApp() = default;

}  // namespace nestbay
