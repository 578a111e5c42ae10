#pragma once

#include "common/view_link.h"

#include <QQmlEngine>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The dark theme's type scale (logical pixels) and primary colour.
namespace type_scale {
constexpr qreal kLabelSmall = 11;
constexpr qreal kLabelMedium = 12;
constexpr qreal kLabelLarge = 14;
constexpr qreal kBodyMedium = 14;
constexpr qreal kTitleMedium = 16;
constexpr qreal kHeadlineSmall = 24;
constexpr qreal kHeadlineMedium = 28;
}  // namespace type_scale

inline const QColor kPrimaryColor{0xD0, 0xBC, 0xFF};
inline const QColor kTextColor{0xE6, 0xE1, 0xE5};
inline const QColor kOverlayColor{0x9E, 0x9E, 0x9E};

// The spacing scale, recomputed from the theme at every page drawing.
struct Spacing {
  qreal small = type_scale::kLabelSmall;
  qreal normal = type_scale::kLabelMedium;
  qreal large = type_scale::kLabelLarge;
};

const Spacing& spacing();
void initSpacing();

// What the views read of the theme.
class Appearance : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON
  Q_PROPERTY(QColor primaryColor READ primaryColor CONSTANT)
  Q_PROPERTY(QColor textColor READ textColor CONSTANT)
  Q_PROPERTY(QColor overlayColor READ overlayColor CONSTANT)
  Q_PROPERTY(qreal labelMedium READ labelMedium CONSTANT)
  Q_PROPERTY(qreal bodyMedium READ bodyMedium CONSTANT)
  Q_PROPERTY(qreal headlineSmall READ headlineSmall CONSTANT)
  Q_PROPERTY(qreal headlineMedium READ headlineMedium CONSTANT)
  Q_PROPERTY(qreal spacingSmall READ spacingSmall NOTIFY spacingChanged)
  Q_PROPERTY(qreal spacingNormal READ spacingNormal NOTIFY spacingChanged)
  Q_PROPERTY(qreal spacingLarge READ spacingLarge NOTIFY spacingChanged)

 public:
  static Appearance& instance();
  // The one theme object for every engine (the program has one; view tests make several).
  static Appearance* create(QQmlEngine*, QJSEngine*);

  QColor primaryColor() const { return kPrimaryColor; }
  QColor textColor() const { return kTextColor; }
  QColor overlayColor() const { return kOverlayColor; }
  qreal labelMedium() const { return type_scale::kLabelMedium; }
  qreal bodyMedium() const { return type_scale::kBodyMedium; }
  qreal headlineSmall() const { return type_scale::kHeadlineSmall; }
  qreal headlineMedium() const { return type_scale::kHeadlineMedium; }
  qreal spacingSmall() const { return spacing().small; }
  qreal spacingNormal() const { return spacing().normal; }
  qreal spacingLarge() const { return spacing().large; }

  // The program folder's assets (data/assets), as the launch names it; empty until then.
  void setAssetsPath(const QString& path);
  // A file under the assets folder, for the views; empty while the folder is unknown.
  QUrl assetUrl(const QString& relative) const;

 Q_SIGNALS:
  void spacingChanged();
  void assetsPathChanged();

 private:
  // Not default-constructible, so QML takes the one instance from `create` instead of making its own.
  Appearance() = default;

  QString assetsPath_;
};

// The page's full-page loading overlay: hidden, or shown with the spinner and a progress text, or
// with a content view of the caller's own. Shown and hidden at once, without animation.
class LoadingOverlay : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LoadingOverlayModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(nestbay::ViewedModel* content READ content NOTIFY changed)

 public:
  using QObject::QObject;

  bool shown() const { return shown_; }
  QString text() const { return text_; }
  ViewedModel* content() const { return content_; }

  void show(const QString& text);
  void showContent(ViewedModel* content);
  void hide();

 Q_SIGNALS:
  void changed();

 private:
  bool shown_ = false;
  QString text_;
  QPointer<ViewedModel> content_;
};

// Reach the page's overlay from anywhere; before the page exists they do nothing.
void showOverlayWithProgress(const QString& text);
void showOverlayWithContent(ViewedModel* content);
void hideOverlay();

}  // namespace nestbay
