// The link's fault soak: displays of the real program against the reference service, which is
// made to fail in turn in the ways a panel's network does (a dropped connection, a stall, a port
// that takes the connection and never answers, a service that closes each connection at once, a
// service that is away for a while). After each fault, every display is probed with a ping command
// until it answers; one that has not answered 150 s after the fault ended is stuck.
//
//   link_soak [--faults N] [--displays D] [--seed S] [--short] [--csv FILE]
//
// --short makes every fault brief (for the bounded run under CTest). The summary goes to standard
// output; the exit code is 1 when a display was stuck or could not start.

#include "display_session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace nestbay::testing;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kStuckAfterMs = 150000;
constexpr int kProbeEveryMs = 500;

enum class Fault { Drop, Stall, HeldTcp, EarlyClose, LateService };
const Fault kFaults[] = {Fault::Drop, Fault::Stall, Fault::HeldTcp, Fault::EarlyClose, Fault::LateService};

const char* nameOf(Fault f) {
  switch (f) {
    case Fault::Drop:
      return "drop";
    case Fault::Stall:
      return "stall";
    case Fault::HeldTcp:
      return "held-tcp";
    case Fault::EarlyClose:
      return "early-close";
    case Fault::LateService:
      return "late-service";
  }
  return "?";
}

struct Panel {
  std::unique_ptr<QTemporaryDir> data;
  QString guid;
  QString tag;  // how the service's log names it
  std::unique_ptr<DisplayProcess> process;
};

struct Outcome {
  int round = 0;
  Fault fault = Fault::Drop;
  qint64 lastingMs = 0;   // how long the fault lasted
  QString tag;
  qint64 recoveryMs = -1;  // from the fault's end to the first answered probe; -1: stuck
};

void pause(int ms) { QTest::qWait(ms); }

bool order(ReferenceService& service, const QString& text) {
  const auto reply = service.sendOrder(text, 10s);
  if (!reply || reply->isEmpty() || !reply->last().startsWith(QLatin1String("ok"))) {
    std::fprintf(stderr, "order \"%s\" failed\n", qPrintable(text));
    return false;
  }
  return true;
}

qint64 percentile(std::vector<qint64> values, double p) {
  if (values.empty()) {
    return -1;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("faults"), QStringLiteral("faults in all (displays times rounds)"),
                    QStringLiteral("N"), QStringLiteral("1000")});
  parser.addOption({QStringLiteral("displays"), QStringLiteral("displays run side by side"), QStringLiteral("D"),
                    QStringLiteral("20")});
  parser.addOption({QStringLiteral("seed"), QStringLiteral("seed of the faults' durations"), QStringLiteral("S"),
                    QStringLiteral("27")});
  parser.addOption({QStringLiteral("csv"), QStringLiteral("one line per display and fault"), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("short"), QStringLiteral("brief faults, for a bounded run")});
  parser.process(app);
  const int displays = std::max(1, parser.value(QStringLiteral("displays")).toInt());
  const int rounds = std::max(1, (parser.value(QStringLiteral("faults")).toInt() + displays - 1) / displays);
  const bool brief = parser.isSet(QStringLiteral("short"));
  QRandomGenerator random(parser.value(QStringLiteral("seed")).toUInt());

  std::vector<Panel> fleet(static_cast<std::size_t>(displays));
  QStringList known;
  for (Panel& d : fleet) {
    d.data = std::make_unique<QTemporaryDir>();
    d.guid = storeDeviceGuid(d.data->path());
    d.tag = d.guid.left(8) + QStringLiteral("...");
    known << d.guid;
  }
  // Displays with an empty board: the soak is about the link, not the tiles' requests.
  ReferenceService service({.knownDevices = known, .extraArguments = {QStringLiteral("--no-board-push")}});
  if (!service.isRunning()) {
    std::fprintf(stderr, "the service did not start: %s\n", qPrintable(service.errorString()));
    return 1;
  }
  for (Panel& d : fleet) {
    d.process = std::make_unique<DisplayProcess>(displayEnvironment({.serviceHost = service.hostAndPort(),
                                                                     .updateHost = service.hostAndPort(),
                                                                     .pictureBaseUrl = service.pictureBaseUrl(),
                                                                     .dataDir = d.data->path()}));
  }
  for (Panel& d : fleet) {
    if (!d.process->expectLine(QStringLiteral("Main screen: board"), 120s)) {
      std::fprintf(stderr, "display %s did not show its board\n", qPrintable(d.tag));
      return 1;
    }
  }
  std::printf("%d display(s) on their boards; %d round(s) of faults\n", displays, rounds);
  std::fflush(stdout);

  std::vector<Outcome> outcomes;
  QElapsedTimer clock;
  clock.start();
  int probe = 0;
  for (int round = 1; round <= rounds; ++round) {
    const Fault fault = kFaults[(round - 1) % std::size(kFaults)];
    const auto between = [&random, brief](int lowS, int highS) {
      return brief ? 2000 + int(random.bounded(2000)) : int(random.bounded(lowS * 1000, highS * 1000 + 1));
    };
    const qint64 started = clock.elapsed();
    bool ok = true;
    switch (fault) {
      case Fault::Drop:
        ok = order(service, QStringLiteral("drop"));
        break;
      case Fault::Stall:
        ok = order(service, QStringLiteral("stall"));
        pause(between(5, 35));
        ok = order(service, QStringLiteral("unstall")) && ok;
        break;
      case Fault::HeldTcp:
        ok = order(service, QStringLiteral("hold-new on")) && order(service, QStringLiteral("drop"));
        pause(between(5, 30));
        ok = order(service, QStringLiteral("hold-new off")) && ok;
        break;
      case Fault::EarlyClose:
        ok = order(service, QStringLiteral("close-new on")) && order(service, QStringLiteral("drop"));
        pause(between(2, 10));
        ok = order(service, QStringLiteral("close-new off")) && ok;
        break;
      case Fault::LateService:
        ok = order(service, QStringLiteral("down"));
        pause(between(5, 75));
        ok = order(service, QStringLiteral("up")) && ok;
        break;
    }
    if (!ok) {
      return 1;
    }
    const qint64 ended = clock.elapsed();

    // Probe until every display has answered one probe sent after the fault ended.
    std::map<QString, qint64> recovered;
    std::map<QString, qint64> probesSent;
    qsizetype seen = service.logLines().size();
    while (static_cast<int>(recovered.size()) < displays && clock.elapsed() - ended < kStuckAfterMs) {
      const QString id = QStringLiteral("soak-%1").arg(++probe);
      probesSent[id] = clock.elapsed();
      order(service, QStringLiteral(R"(command ping {"userId":7,"returnDeviceId":"%1"})").arg(id));
      pause(kProbeEveryMs);
      const QStringList& lines = service.logLines();
      for (; seen < lines.size(); ++seen) {
        // reply from 1a2b3c4d...: pong userId "7" deviceId "soak-12" data "{}"
        const QString& line = lines[seen];
        const qsizetype pong = line.indexOf(QLatin1String(": pong "));
        if (!line.startsWith(QLatin1String("reply from ")) || pong < 0) {
          continue;
        }
        const QString tag = line.mid(11, pong - 11);
        const qsizetype from = line.indexOf(QLatin1String("deviceId \"soak-"));
        if (from < 0) {
          continue;
        }
        const QString answered = line.mid(from + 10, line.indexOf(QLatin1Char('"'), from + 10) - from - 10);
        const auto sentAt = probesSent.find(answered);
        if (sentAt != probesSent.end() && recovered.count(tag) == 0) {
          // As good as the time its probe went out, which is after the fault ended.
          recovered[tag] = sentAt->second - ended;
        }
      }
    }
    for (const Panel& d : fleet) {
      const auto it = recovered.find(d.tag);
      outcomes.push_back({round, fault, ended - started, d.tag, it == recovered.end() ? -1 : it->second});
    }
    qint64 worst = 0;
    int stuck = 0;
    for (const Panel& d : fleet) {
      const auto it = recovered.find(d.tag);
      if (it == recovered.end()) {
        ++stuck;
      } else {
        worst = std::max(worst, it->second);
      }
    }
    std::printf("round %d/%d %-12s lasted %6.1f s: back after at most %6.1f s, %d stuck (%.0f min in)\n", round, rounds,
                nameOf(fault), double(ended - started) / 1000.0, double(worst) / 1000.0, stuck,
                double(clock.elapsed()) / 60000.0);
    std::fflush(stdout);
    // The next fault starts on links that have settled.
    pause(1000);
  }

  if (parser.isSet(QStringLiteral("csv"))) {
    QFile csv(parser.value(QStringLiteral("csv")));
    if (csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      csv.write("round,fault,lasting_ms,display,recovery_ms\n");
      for (const Outcome& o : outcomes) {
        csv.write(QStringLiteral("%1,%2,%3,%4,%5\n")
                      .arg(o.round)
                      .arg(QLatin1String(nameOf(o.fault)))
                      .arg(o.lastingMs)
                      .arg(o.tag)
                      .arg(o.recoveryMs)
                      .toUtf8());
      }
    }
  }

  int stuckInAll = 0;
  std::printf("\n%-13s %7s %6s %12s %12s %12s\n", "fault", "faults", "stuck", "median s", "p95 s", "max s");
  const auto summarise = [&](const char* name, auto keep) {
    std::vector<qint64> times;
    int count = 0;
    int stuck = 0;
    for (const Outcome& o : outcomes) {
      if (!keep(o)) {
        continue;
      }
      ++count;
      if (o.recoveryMs < 0) {
        ++stuck;
      } else {
        times.push_back(o.recoveryMs);
      }
    }
    std::printf("%-13s %7d %6d %12.1f %12.1f %12.1f\n", name, count, stuck, double(percentile(times, 0.5)) / 1000.0,
                double(percentile(times, 0.95)) / 1000.0, double(percentile(times, 1.0)) / 1000.0);
    return stuck;
  };
  for (Fault f : kFaults) {
    summarise(nameOf(f), [f](const Outcome& o) { return o.fault == f; });
  }
  stuckInAll = summarise("all", [](const Outcome&) { return true; });
  int exited = 0;
  for (const Panel& d : fleet) {
    if (d.process->process().state() != QProcess::Running) {
      ++exited;
      std::printf("display %s is no longer running (exit code %d)\n", qPrintable(d.tag),
                  d.process->process().exitCode());
    }
  }
  std::printf("soak: %zu fault(s), %d stuck, %d display(s) ended, %.1f min\n", outcomes.size(), stuckInAll, exited,
              double(clock.elapsed()) / 60000.0);
  return stuckInAll == 0 && exited == 0 ? 0 : 1;
}
