// Pictures from the network in their circles, drawn offscreen: served by an HTTPS host of the
// tests' own on 127.0.0.1 with the test authority's certificate. A picture shows in its circle and
// is downloaded once however many items show it and however often they are rebuilt; a missing,
// broken, oversized, untrusted or unanswered picture leaves the plain circle and is not asked for
// again at every redraw.

#include "common/offline_board.h"
#include "packages/common/circle_image.h"
#include "packages/common/day_list/day_list_support.h"
#include "packages/common/network_pictures.h"
#include "update_host.h"
#include "view_harness.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QQmlComponent>

#include <optional>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::SilentHost;
using testing::UpdateHost;
using testing::ViewTest;

const QColor kPlain(0x80, 0x80, 0x80);
const QColor kBackground(Qt::white);

// The middle square of the picture is red on its left half and blue on its right; anything outside
// that square is black, so a stretched or uncut picture shows black in the circle.
QByteArray picture(const char* format, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  const int side = std::min(size.width(), size.height());
  const QRect middle((size.width() - side) / 2, (size.height() - side) / 2, side, side);
  {
    QPainter painter(&image);
    painter.fillRect(QRect(middle.topLeft(), QSize(side / 2, side)), Qt::red);
    painter.fillRect(QRect(middle.topLeft() + QPoint(side / 2, 0), QSize(side - side / 2, side)), Qt::blue);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// Made before the app, whose settings name it.
struct PictureHost {
  UpdateHost host;
};

class PictureView : public PictureHost, public ViewTest {
 protected:
  explicit PictureView(bool trusted = true)
      : ViewTest([this, trusted](Settings& s) {
          s.caFile = trusted ? testing::testCaFile() : QString();
          s.clientBaseUrl = PictureHost::host.url(QStringLiteral("/"));
        }) {
    host.serve(QStringLiteral("/images/ada.png"), picture("PNG", QSize(64, 64)));
    host.serve(QStringLiteral("/images/ada.webp"), picture("WEBP", QSize(64, 64)));
    host.serve(QStringLiteral("/images/wide.png"), picture("PNG", QSize(900, 300)));
    host.serve(QStringLiteral("/images/broken.webp"), QByteArray("RIFF\x10\0\0\0WEBPVP8 cut short", 24));
    host.serve(QStringLiteral("/images/huge.png"), QByteArray(3 << 20, 'x'));
    host.serve(QStringLiteral("/images/hostile.png"), picture("PNG", QSize(20000, 16)));
    host.serve(QStringLiteral("/images/tall.png"), picture("PNG", QSize(16, PictureCache::kMaxPixels + 1)));
  }
  ~PictureView() override { delete scene_; }

  // `count` round pictures of one address in a row on a white page over the app, and, beside
  // them, a plain QML Image of `imageSource`.
  void showScene(const QUrl& source, int count, const QUrl& imageSource = {}) {
    QQmlComponent component(&app->engine());
    component.setData(R"(
      import QtQuick
      import Nestbay
      Rectangle {
          id: page
          property url source
          property url imageSource
          property int count
          color: "white"
          Row {
              x: 10; y: 10; spacing: 4
              Repeater {
                  objectName: "circles"
                  model: page.count
                  CircleImage { width: 40; height: 40; color: "#808080"; source: page.source }
              }
              Image { objectName: "plainImage"; width: 40; height: 40; source: page.imageSource }
          }
      })",
                      QUrl(QStringLiteral("qrc:/picture_test/Scene.qml")));
    scene_ =
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("source"), source},
                                                                         {QStringLiteral("imageSource"), imageSource},
                                                                         {QStringLiteral("count"), count}}));
    ASSERT_NE(scene_, nullptr) << component.errorString().toStdString();
    scene_->setParentItem(window->contentItem());
    scene_->setZ(1000);
    scene_->setSize(window->size());
  }

  // Destroys every round picture and makes them again, as a day list's reload does.
  void redraw() {
    const int count = scene_->property("count").toInt();
    scene_->setProperty("count", 0);
    scene_->setProperty("count", count);
  }

  // Repeater's items are the scene's items, not its QObject children.
  QList<CircleImage*> circles() const {
    QList<CircleImage*> found;
    for (QQuickItem* item :
         findItems(scene_, [](const QQuickItem* i) { return qobject_cast<const CircleImage*>(i) != nullptr; })) {
      found.append(static_cast<CircleImage*>(item));
    }
    return found;
  }
  bool all(CircleImage::Status status) const {
    const auto items = circles();
    return !items.isEmpty() &&
           std::all_of(items.begin(), items.end(), [status](const CircleImage* c) { return c->status() == status; });
  }
  QQuickItem* plainImage() const {
    for (QQuickItem* item : scene_->childItems().first()->childItems()) {
      if (item->objectName() == QLatin1String("plainImage")) {
        return item;
      }
    }
    return nullptr;
  }
  int asked(const QString& path) const { return static_cast<int>(host.requests.count(path)); }
  PictureCache& cache() const { return NetworkPictures::of(&app->engine())->cache(); }

  // A request that should not be made gets its chance to arrive.
  static void settle() {
    waitForLoopback([] { return false; }, milliseconds(300));
  }

  static QColor at(const QImage& shot, const QQuickItem* item, QPointF local) {
    return shot.pixelColor(item->mapToScene(local).toPoint());
  }
  // Scaling and webp's lossy coding move a colour a little.
  static ::testing::AssertionResult near(QColor seen, QColor wanted) {
    const int off = std::max({std::abs(seen.red() - wanted.red()), std::abs(seen.green() - wanted.green()),
                              std::abs(seen.blue() - wanted.blue())});
    if (off <= 24) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "saw " << seen.name().toStdString() << ", wanted "
                                         << wanted.name().toStdString();
  }
  // What a person sees of one circle: its left and right inner parts, and its corner, which lies
  // outside the circle.
  static void expectCircle(const QImage& shot, const QQuickItem* item, QColor left, QColor right) {
    ASSERT_NE(item, nullptr);
    const qreal w = item->width();
    EXPECT_TRUE(near(at(shot, item, {w * 0.25, w * 0.5}), left));
    EXPECT_TRUE(near(at(shot, item, {w * 0.75, w * 0.5}), right));
    EXPECT_TRUE(near(at(shot, item, {1, 1}), kBackground));
  }

  QQuickItem* scene_ = nullptr;
};

struct Served {
  const char* file;
  const char* name;
};

void PrintTo(const Served& served, std::ostream* out) { *out << served.file; }

class PictureShown : public PictureView, public ::testing::WithParamInterface<Served> {};

TEST_P(PictureShown, InItsCircleDownloadedOnceForTwentyItemsAndEveryRedraw) {
  const QString path = QStringLiteral("/images/") + QString::fromLatin1(GetParam().file);
  const QUrl address = day_list::getProfileImage(QString::fromLatin1(GetParam().file));
  ASSERT_EQ(address, QUrl(host.url(path)));
  showScene(address, 20);
  ASSERT_TRUE(waitForLoopback([&] { return all(CircleImage::Status::Ready); }));

  const QImage shot = grab();
  save(shot, QStringLiteral("pictures-%1").arg(QString::fromLatin1(GetParam().name)));
  ASSERT_EQ(circles().size(), 20);
  for (const CircleImage* circle : circles()) {
    expectCircle(shot, circle, Qt::red, Qt::blue);
  }
  EXPECT_EQ(asked(path), 1);

  for (int i = 0; i < 3; ++i) {
    redraw();
    // A known picture is there at once: the rebuilt items never show the plain circle.
    EXPECT_TRUE(all(CircleImage::Status::Ready));
  }
  expectCircle(grab(), circles().value(0), Qt::red, Qt::blue);
  settle();
  EXPECT_EQ(asked(path), 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureShown,
                         ::testing::Values(Served{"ada.png", "png"}, Served{"ada.webp", "webp"},
                                           // 900 x 300: the middle square, kept at 128 pixels
                                           Served{"wide.png", "wide"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Failing {
  const char* file;
  const char* name;
  const char* reason;  // in the log line
};

void PrintTo(const Failing& failing, std::ostream* out) { *out << failing.file; }

class PictureFails : public PictureView, public ::testing::WithParamInterface<Failing> {};

TEST_P(PictureFails, StaysPlainAndIsAskedAgainOnlyAfterHalfAnHour) {
  const QString path = QStringLiteral("/images/") + QString::fromLatin1(GetParam().file);
  showScene(QUrl(host.url(path)), 20);
  ASSERT_TRUE(waitForLoopback([&] { return all(CircleImage::Status::Error); }));

  const QImage shot = grab();
  save(shot, QStringLiteral("pictures-failed-%1").arg(QString::fromLatin1(GetParam().name)));
  for (const CircleImage* circle : circles()) {
    expectCircle(shot, circle, kPlain, kPlain);
  }
  const QStringList lines = logs.starting(QStringLiteral("A picture could not be loaded from"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.first().contains(QString::fromLatin1(GetParam().reason))) << lines.first().toStdString();

  for (int i = 0; i < 3; ++i) {
    redraw();
    EXPECT_TRUE(all(CircleImage::Status::Error));
    time.advance(milliseconds(10 * 60 * 1000 - 1));
  }
  settle();
  EXPECT_EQ(asked(path), 1);
  EXPECT_EQ(cache().downloads(), 1);

  // Half an hour after the failure the next redraw asks once more, for all its items together.
  time.advance(milliseconds(3));
  redraw();
  EXPECT_TRUE(all(CircleImage::Status::Loading));
  ASSERT_TRUE(waitForLoopback([&] { return all(CircleImage::Status::Error); }));
  EXPECT_EQ(asked(path), 2);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureFails,
                         ::testing::Values(Failing{"missing.png", "missing", "Not Found"},
                                           Failing{"broken.webp", "undecodable", "not a picture"},
                                           Failing{"huge.png", "oversized", "larger than"},
                                           Failing{"hostile.png", "too_many_pixels", "too large"},
                                           Failing{"tall.png", "one_pixel_too_tall", "16 x 4097 pixels is too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureView, APictureThatLoadedIsKeptAndDrawnFromThereWhenItsHostFailsInALaterRun) {
  OfflineBoard::open(dataDir.path());
  const QUrl address(host.url(QStringLiteral("/images/wide.png")));
  showScene(address, 3);
  ASSERT_TRUE(waitForLoopback([&] { return all(CircleImage::Status::Ready); }));
  EXPECT_EQ(offlineBoard()->pictures().writeCount(), 1) << "once, however many circles show it";

  // A later run: a cache of its own, whose network does not trust the host.
  const auto fetchInLaterRun = [&] {
    QNetworkAccessManager untrusted;
    PictureCache fresh(&untrusted);
    QObject receiver;
    std::optional<QImage> got;
    fresh.fetch(address, &receiver, [&got](const QImage& image) { got = image; });
    EXPECT_TRUE(waitForLoopback([&] { return got.has_value(); }));
    return got.value_or(QImage());
  };
  OfflineBoard::open(dataDir.path());
  const QImage kept = fetchInLaterRun();
  ASSERT_FALSE(kept.isNull());
  EXPECT_EQ(kept.size(), QSize(PictureCache::kMaxSide, PictureCache::kMaxSide));
  EXPECT_TRUE(near(kept.pixelColor(kept.width() / 4, kept.height() / 2), Qt::red)) << "the middle square, as shown";
  EXPECT_TRUE(near(kept.pixelColor(kept.width() * 3 / 4, kept.height() / 2), Qt::blue));
  EXPECT_EQ(logs.starting(QStringLiteral("The picture of")).size(), 1);

  setOfflineBoard(nullptr);
  EXPECT_TRUE(fetchInLaterRun().isNull()) << "with the setting off nothing was kept to draw from";
}

TEST_F(PictureView, TheLargestPictureDecodesWhileTheEventLoopGoesOn) {
  // 4096 x 4096, the most a side may have: tens of kilobytes that take the best part of a second
  // to decode.
  const QByteArray large = picture("PNG", QSize(PictureCache::kMaxPixels, PictureCache::kMaxPixels));
  host.serve(QStringLiteral("/images/large.png"), large);
  // What one decode costs on this machine at this moment: a loaded machine stretches both it and
  // the loop's gaps, so the bound follows it instead of a fixed figure.
  QElapsedTimer decode;
  decode.start();
  ASSERT_FALSE(QImage::fromData(large).isNull());
  const qint64 decodeMs = decode.elapsed();
  showScene(QUrl(host.url(QStringLiteral("/images/large.png"))), 3);
  // The probe: the longest the UI thread stayed away from its event loop until the circles show.
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  ASSERT_TRUE(waitForLoopback(
      [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        return all(CircleImage::Status::Ready);
      },
      milliseconds(30000)));
  // Decoded on the UI thread, the loop would stand still for a whole decode.
  EXPECT_LT(longest, std::max<qint64>(100, decodeMs / 2))
      << "the event loop stood still for " << longest << " ms; one decode takes " << decodeMs << " ms";
  expectCircle(grab(), circles().value(0), Qt::red, Qt::blue);
  EXPECT_EQ(asked(QStringLiteral("/images/large.png")), 1);
}

TEST_F(PictureView, WhileAnAnswerIsHeldTheCircleIsPlainAndTheWaitEndsAfter30Seconds) {
  SilentHost silent;
  showScene(QUrl(QStringLiteral("https://%1/images/ada.png").arg(silent.hostAndPort())), 3);
  ASSERT_TRUE(waitForLoopback([&] { return silent.connections() > 0; }));
  EXPECT_TRUE(all(CircleImage::Status::Loading));
  expectCircle(grab(), circles().value(0), kPlain, kPlain);

  time.advance(milliseconds(29999));
  settle();
  EXPECT_TRUE(all(CircleImage::Status::Loading));
  time.advance(milliseconds(1));
  ASSERT_TRUE(waitForLoopback([&] { return all(CircleImage::Status::Error); }));
  EXPECT_EQ(logs.lines().filter(QStringLiteral("no answer within 30 s")).size(), 1);
  expectCircle(grab(), circles().value(0), kPlain, kPlain);
}

TEST_F(PictureView, TheEnginesOwnImagesTrustTheTestAuthority) {
  showScene({}, 0, QUrl(host.url(QStringLiteral("/images/ada.png"))));
  ASSERT_TRUE(waitForLoopback([&] { return plainImage()->property("status").toInt() == 1; }));  // Image.Ready
}

TEST_F(PictureView, AnAddressThatIsNotHttpsIsNotLoaded) {
  const QString served = QStringLiteral("http://localhost:%1/images/ada.png").arg(host.port());
  showScene(QUrl(served), 2);
  EXPECT_TRUE(all(CircleImage::Status::Error));
  EXPECT_EQ(cache().downloads(), 0);
  EXPECT_EQ(logs.lines().filter(QStringLiteral("only HTTPS addresses are loaded")).size(), 1);
}

class UntrustedPictureView : public PictureView {
 protected:
  UntrustedPictureView() : PictureView(false) {}
};

TEST_F(UntrustedPictureView, AHostTheDisplayDoesNotTrustLeavesThePlainCircle) {
  const QUrl address(host.url(QStringLiteral("/images/ada.png")));
  showScene(address, 2, address);
  ASSERT_TRUE(waitForLoopback([&] { return all(CircleImage::Status::Error); }));
  expectCircle(grab(), circles().value(0), kPlain, kPlain);
  // The handshake failed before any request was made.
  EXPECT_EQ(asked(QStringLiteral("/images/ada.png")), 0);
  EXPECT_EQ(logs.starting(QStringLiteral("A picture could not be loaded from")).size(), 1);
  // QML's own loading is held to the same trust.
  ASSERT_TRUE(waitForLoopback([&] { return plainImage()->property("status").toInt() == 3; }));  // Image.Error
}

}  // namespace
}  // namespace nestbay
