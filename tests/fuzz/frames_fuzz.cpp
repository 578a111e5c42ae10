// Frames from a hostile service through the real link, dispatcher and a board holding one tile of
// every kind, on virtual time. An input is lines: each is a frame the service sends, except
//   @answer OBJECT DATA   answers the oldest unanswered request for OBJECT ("*" for any) with DATA
//                         as the response's "data" (left out when DATA is empty)
//   @time MS              lets MS milliseconds of virtual time pass
//   @drop                 the service closes the connection
// Built with libFuzzer by scripts/fuzz; in the ordinary build the same entry replays the
// regression inputs as a test.

#include "common/board.h"
#include "common/globals.h"
#include "common/json.h"
#include "common/log.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/content_view.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/main_widget/board_widget/widget_content.h"
#include "common/prefs.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"
#include "common/settings.h"
#include "fake_channel.h"
#include "fuzz_watchdog.h"
#include "virtual_time.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

namespace nestbay::fuzz {
namespace {

using testing::FakeChannel;
using testing::FakeChannelFactory;
using testing::VirtualTime;

constexpr qint64 kMaxTimeMs = 10 * 60 * 1000;  // virtual time an input may ask for
constexpr qint64 kSettleMs = 30 * 1000;        // after the last line: time-outs and fades run out

QString widget(qint64 id, const char* type, int left, int top, const char* data) {
  Json w = Json::object();
  w["id"] = id;
  w["type"] = type;
  w["color"] = "Blue";
  w["width"] = 4;
  w["height"] = 2;
  w["pos_left"] = left;
  w["pos_top"] = top;
  w["data"] = data;
  return QString::fromStdString(w.dump());
}

// One tile of every kind of content.
QString everyContentBoard() {
  const QStringList tiles = {
      widget(11, "bill", 0, 0, R"({"lists":[4]})"),
      widget(12, "calendar", 4, 0, R"({"lists":[5]})"),
      widget(13, "meals", 8, 0, R"({"lists":[6]})"),
      widget(14, "jokes", 0, 2, R"({"filters":[1]})"),
      widget(15, "weather", 4, 2, R"({"city":"Harbourtown","office":"HBR","x":42,"y":17})"),
      widget(16, "whiteboard", 8, 2, R"({"lists":[7,9]})"),
  };
  return QLatin1Char('[') + tiles.join(QLatin1Char(',')) + QLatin1Char(']');
}

struct Request {
  QString object;
  QString guid;
};

// One run of the display against the input: fresh process state, torn down at the end.
class Session {
 public:
  explicit Session(const QString& dataDir) {
    Settings s;
    s.serviceHost = QStringLiteral("service.test:8443");
    s.dataDir = dataDir;
    setSettings(s);
    setChannelFactory(&channels_);
    setPrefs(Prefs::open(dataDir));
    channels_.onSend = [this](FakeChannel&, const QString& frame) { recordRequest(frame); };
    GUID::getGuid();
    displayData().id = 12;
    displayData().userId = 3;
    prefs().setString(QString::fromLatin1(BoardWidget::kPrefsKey), everyContentBoard());
    board_ = std::make_unique<BoardWidget>();
    board_->setAttached(true);
    board_->layout(1920, 1040);
    drawTiles();
    QObject::connect(board_->tiles(), &QAbstractItemModel::rowsInserted, board_.get(), [this] { drawTiles(); });
    ws().connect().detach();
    time_.advance(milliseconds(500));
  }

  ~Session() {
    board_.reset();
    channels_.onSend = nullptr;
    resetGlobals();
    BoardMetrics::instance().reset();
  }

  void play(QStringView line) {
    if (line.startsWith(u"@answer ")) {
      answer(line.mid(8));
    } else if (line.startsWith(u"@time ")) {
      const qint64 ms = std::clamp<qint64>(line.mid(6).trimmed().toLongLong(), 0, kMaxTimeMs - spentMs_);
      spentMs_ += ms;
      time_.advance(milliseconds(ms));
    } else if (line == u"@drop") {
      if (FakeChannel* channel = channels_.last(); channel != nullptr && channel->isOpen) {
        channel->drop();
      }
    } else if (FakeChannel* channel = channels_.last(); channel != nullptr && channel->isOpen) {
      channel->push(line.toString());
    }
    time_.advance(milliseconds(10));
  }

  void settle() { time_.advance(milliseconds(kSettleMs)); }

  // Whatever came before, an open link still answers a ping.
  bool answersPings() {
    FakeChannel* channel = channels_.last();
    if (channel == nullptr || !channel->isOpen || !ws().isReady()) {
      return true;
    }
    channel->sent.clear();
    channel->push(QStringLiteral(R"({"type":"command","action":"ping","userId":3,"returnDeviceId":"d"})"));
    time_.advance(milliseconds(10));
    return std::any_of(channel->sent.begin(), channel->sent.end(),
                       [](const QString& frame) { return frame.contains(QStringLiteral("\"action\":\"pong\"")); });
  }

 private:
  void drawTiles() {
    for (WidgetContainer* tile : stackList()) {
      if (tile->content() == nullptr) {
        tile->setUpView();
        if (tile->content()->view() != nullptr) {
          tile->content()->view()->setAttached(true);  // as a view showing it does
        }
      }
    }
  }

  void recordRequest(const QString& frame) {
    const Json envelope = json::tryParse(frame.toStdString());
    if (!envelope.is_object() || !envelope.contains("requestGUID") || !envelope["requestGUID"].is_string()) {
      return;
    }
    const auto object = envelope.find("object");
    requests_.push_back({object != envelope.end() && object->is_string()
                             ? QString::fromStdString(object->get<std::string>())
                             : QString(),
                         QString::fromStdString(envelope["requestGUID"].get<std::string>())});
    if (requests_.size() > 256) {
      requests_.pop_front();
    }
  }

  void answer(QStringView rest) {
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    const QStringView object = space < 0 ? rest : rest.left(space);
    const QStringView data = space < 0 ? QStringView() : rest.mid(space + 1);
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
      if (object == u"*" || it->object == object) {
        const QString frame = data.isEmpty()
                                  ? QStringLiteral("{\"requestGUID\":\"%1\"}").arg(it->guid)
                                  : QStringLiteral("{\"requestGUID\":\"%1\",\"data\":%2}").arg(it->guid, data);
        requests_.erase(it);
        if (FakeChannel* channel = channels_.last(); channel != nullptr && channel->isOpen) {
          channel->push(frame);
        }
        return;
      }
    }
  }

  VirtualTime time_;
  FakeChannelFactory channels_;
  std::unique_ptr<BoardWidget> board_;
  std::deque<Request> requests_;
  qint64 spentMs_ = 0;
};

struct Process {
  Process(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(*argc, *argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2+3"));
    // The frames' log is as large as they are; only what the watchdog prints matters here.
    setLogSink([](const QString&) {});
  }
  std::unique_ptr<QGuiApplication> app;
  QTemporaryDir dataDir;
  Watchdog watchdog;
};

Process* process = nullptr;

}  // namespace
}  // namespace nestbay::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  nestbay::fuzz::process = new nestbay::fuzz::Process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nestbay::fuzz;
  const Watchdog::Input running(process->watchdog);
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Session session(process->dataDir.path());
  for (const QStringView line : QStringView(input).split(QLatin1Char('\n'))) {
    session.play(line);
  }
  session.settle();
  if (!session.answersPings()) {
    std::fprintf(stderr, "==fuzz== the link stopped answering pings\n");
    std::abort();
  }
  return 0;
}
