// The fading text line as drawn: it shrinks into a narrow space, never grows, and fades on virtual
// time.

#include "common/my_app.h"
#include "packages/common/text_updater.h"
#include "view_harness.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace nestbay {
namespace {

using testing::VirtualAnimationDriver;
using testing::VirtualTime;

// One TextUpdater view alone in an offscreen window, white text on black.
class TextUpdaterView : public ::testing::Test {
 protected:
  static constexpr int kLeft = 100;

  TextUpdaterView() {
    animations.install();
    prepareEngine(engine);
    window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::black);
    window->resize(900, 120);
    window->show();
    // When nothing animates, Qt forgets its last tick and measures the next fade's first step from
    // the driver's start, so the fade jumps to its end. A ticker that never stops keeps the clock
    // going, as on a busy page.
    QQmlComponent ticker(&engine);
    ticker.setData(
        "import QtQuick\nItem { NumberAnimation on opacity { from: 1; to: 1; duration: 1000; loops: Animation.Infinite "
        "} }",
        QUrl());
    keepAlive.reset(qobject_cast<QQuickItem*>(ticker.create()));
    keepAlive->setParentItem(window->contentItem());
  }
  ~TextUpdaterView() override {
    view.reset();
    keepAlive.reset();
    window.reset();
    animations.uninstall();
  }

  // The view over the model, placed at kLeft with the given width.
  void place(qreal width) {
    QQmlComponent component(&engine, viewUrl(QStringLiteral("packages/common/TextUpdater.qml")));
    QObject* created =
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}});
    view.reset(qobject_cast<QQuickItem*>(created));
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    view->setParentItem(window->contentItem());
    view->setProperty("color", QColor(Qt::white));
    QFont font = view->property("font").value<QFont>();
    font.setPixelSize(32);
    view->setProperty("font", font);
    view->setX(kLeft);
    view->setY(20);
    view->setWidth(width);
    view->setHeight(60);
  }

  // In small steps, so that a fade is seen within a step of where it should be.
  void advanceAndRender(milliseconds by) {
    for (qint64 left = by.count(); left > 0; left -= 10) {
      time.advance(milliseconds(std::min<qint64>(10, left)));
      animations.step();
      QCoreApplication::processEvents();
    }
  }

  QQuickItem* label() const { return view->findChild<QQuickItem*>(QStringLiteral("textUpdaterLabel")); }

  // The box around the lit pixels; empty when nothing is drawn.
  QRect drawn() {
    animations.step();
    QCoreApplication::processEvents();
    const QImage image = window->grabWindow();
    return testing::boundsWhere(image, image.rect(), [](QRgb c) { return qGray(c) > 96; });
  }

  VirtualTime time;
  VirtualAnimationDriver animations{time};
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  TextUpdater model{QStringLiteral("Wednesday family dinner")};
  std::unique_ptr<QQuickItem> keepAlive;
  std::unique_ptr<QQuickItem> view;
};

TEST_F(TextUpdaterView, ALongTextShrinksUniformlyIntoANarrowSpace) {
  place(120);
  advanceAndRender(milliseconds(1100));
  const qreal natural = label()->implicitWidth();
  ASSERT_GT(natural, 240) << "the text must be far wider than its space for this case";
  const QRect narrow = drawn();
  ASSERT_FALSE(narrow.isEmpty()) << "nothing drawn";
  EXPECT_GE(narrow.left(), kLeft - 1);
  EXPECT_LE(narrow.right(), kLeft + 120 + 1);
  EXPECT_GT(narrow.width(), 100) << "shrunk to the space, not beyond it";

  view->setWidth(800);  // room again: back to its own size
  const QRect wide = drawn();
  EXPECT_NEAR(wide.width(), natural, 6);
  const double widthRatio = double(narrow.width()) / wide.width();
  const double heightRatio = double(narrow.height()) / wide.height();
  EXPECT_NEAR(heightRatio, widthRatio, 0.1) << "as much lower as it is narrower";
}

TEST_F(TextUpdaterView, AShortTextIsNeverEnlarged) {
  place(800);
  advanceAndRender(milliseconds(1100));
  EXPECT_EQ(label()->scale(), 1.0);
  const QRect box = drawn();
  ASSERT_FALSE(box.isEmpty()) << "nothing drawn";
  EXPECT_NEAR(box.width(), label()->implicitWidth(), 6) << "drawn at its own size";
  EXPECT_NEAR(box.center().x(), kLeft + 400, 6) << "in the middle of its space";
}

TEST_F(TextUpdaterView, AChangeFadesOutSwitchesAndFadesIn) {
  place(800);
  EXPECT_TRUE(model.isAttached());
  EXPECT_EQ(view->opacity(), 0.0) << "a new view shows nothing at first";
  advanceAndRender(milliseconds(500));
  advanceAndRender(milliseconds(250));
  EXPECT_GT(view->opacity(), 0.3);
  EXPECT_LT(view->opacity(), 0.7);
  advanceAndRender(milliseconds(250));
  EXPECT_EQ(view->opacity(), 1.0);

  model.setText(QStringLiteral("Pizza"));
  advanceAndRender(milliseconds(250));
  EXPECT_EQ(label()->property("text").toString(), "Wednesday family dinner");
  EXPECT_GT(view->opacity(), 0.3);
  EXPECT_LT(view->opacity(), 0.7);
  advanceAndRender(milliseconds(250));
  EXPECT_EQ(label()->property("text").toString(), "Pizza");
  EXPECT_LT(view->opacity(), 0.1);
  advanceAndRender(milliseconds(500));
  EXPECT_EQ(view->opacity(), 1.0);
  EXPECT_NEAR(drawn().width(), label()->implicitWidth(), 6) << "the new text is drawn";

  view.reset();
  EXPECT_FALSE(model.isAttached()) << "a view that goes lets the model know";
}

}  // namespace
}  // namespace nestbay
