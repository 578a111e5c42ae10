/*
 * Holds the theme values that views read and drives the page's loading overlay. The spacing lives
 * in one static object that initSpacing fills and announces, and Appearance's getters read it from
 * there. The overlay functions look up the page at each call, so they reach whichever overlay it
 * has then.
 */
#include "common/appearance.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/main_page.h"

#include <QDir>
#include <QJSEngine>

namespace nestbay {
namespace {

Spacing& mutableSpacing() {
  static Spacing current;
  return current;
}

LoadingOverlay* pageOverlay() {
  MainPage* page = navigatorKey();
  return page != nullptr ? page->overlay() : nullptr;
}

}  // namespace

const Spacing& spacing() { return mutableSpacing(); }

void initSpacing() {
  Spacing& s = mutableSpacing();
  s.small = type_scale::kLabelSmall;
  s.normal = type_scale::kLabelMedium;
  s.large = type_scale::kLabelLarge;
  log(QStringLiteral("Spacing is initialized, spacing: (s,n,l) %1, %2, %3")
          .arg(QString::number(s.small, 'f', 1), QString::number(s.normal, 'f', 1), QString::number(s.large, 'f', 1)));
  Q_EMIT Appearance::instance().spacingChanged();
}

Appearance& Appearance::instance() {
  static Appearance appearance;
  return appearance;
}

Appearance* Appearance::create(QQmlEngine*, QJSEngine*) {
  // The object is static, so a QML engine must not take ownership and delete it.
  QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
  return &instance();
}

void Appearance::setAssetsPath(const QString& path) {
  if (assetsPath_ != path) {
    assetsPath_ = path;
    Q_EMIT assetsPathChanged();
  }
}

QUrl Appearance::assetUrl(const QString& relative) const {
  if (assetsPath_.isEmpty()) {
    return {};
  }
  return QUrl::fromLocalFile(QDir(assetsPath_).filePath(relative));
}

void LoadingOverlay::show(const QString& text) {
  shown_ = true;
  text_ = text;
  // Text and content exclude each other: showing one clears the other, so a view never gets both.
  content_.clear();
  Q_EMIT changed();
}

void LoadingOverlay::showContent(ViewedModel* content) {
  shown_ = true;
  text_.clear();
  content_ = content;
  Q_EMIT changed();
}

void LoadingOverlay::hide() {
  // A second hide emits nothing; text and content stay until the next show.
  if (!shown_) {
    return;
  }
  shown_ = false;
  Q_EMIT changed();
}

void showOverlayWithProgress(const QString& text) {
  if (LoadingOverlay* overlay = pageOverlay()) {
    overlay->show(text);
  }
}

void showOverlayWithContent(ViewedModel* content) {
  if (LoadingOverlay* overlay = pageOverlay()) {
    overlay->showContent(content);
  }
}

void hideOverlay() {
  if (LoadingOverlay* overlay = pageOverlay()) {
    overlay->hide();
  }
}

}  // namespace nestbay
