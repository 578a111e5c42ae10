#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A view of the module "Nestbay" by its path under app/ ("common/MyApp.qml").
QUrl viewUrl(const QString& path);

// A model that knows whether a view shows it. What it does only on screen (fades, ticking texts,
// a content's first fetch) waits for `attached`. It counts its views: a view that goes while
// another one (a delegate made before the old one is destroyed) shows it leaves it attached.
// A model shown through a Loader names its view (`viewSource`); the Loader hands it the model.
class ViewedModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ViewedModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QUrl viewSource READ viewSource CONSTANT)

 public:
  using QObject::QObject;

  // The QML file that draws it (`viewUrl`); empty for a model whose view is written into its
  // owner's view rather than loaded.
  virtual QUrl viewSource() const { return {}; }

  bool isAttached() const { return views_ > 0; }
  int viewCount() const { return views_; }
  // C++ owners and tests may show it as one more view would, on or off.
  void setAttached(bool attached);
  // Called by a ViewLink when it starts and stops showing this model.
  void viewShown();
  void viewGone();

 Q_SIGNALS:
  void attachedChanged();

 protected:
  // Runs after the flag changed.
  virtual void attachedChange(bool /*attached*/) {}

 private:
  int views_ = 0;
  bool shownByOwner_ = false;
};

// Placed in a view, tells its model when the view shows it: from the view's completion, also when the
// owner hands over another model later, until the view goes.
class ViewLink : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(nestbay::ViewedModel* model READ model WRITE setModel NOTIFY modelChanged)

 public:
  using QObject::QObject;
  ~ViewLink() override;

  ViewedModel* model() const { return model_; }
  void setModel(ViewedModel* model);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void modelChanged();

 private:
  void follow();

  QPointer<ViewedModel> model_;
  QPointer<ViewedModel> linked_;
  bool complete_ = false;
};

}  // namespace nestbay
