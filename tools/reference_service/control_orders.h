#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QLocalServer;
class QSocketNotifier;

namespace nestbay::service {

// What an order says back: any lines, the last of them "ok: ..." or "error: ...", so a client
// knows where one reply ends.
struct Reply {
  QStringList lines;

  static Reply ok(const QString& summary, QStringList details = {});
  static Reply error(const QString& why);
  // An order that changed nothing and sent nothing.
  static Reply refused(const QString& why);
};

// "pushed to N display(s)".
QString pushedTo(int count);

// The operator's orders by name. Each arrives as one line, "name rest-of-line"; the reply
// goes to the log as "control> ..." lines and back to the socket client that sent it.
class ControlOrders : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<Reply(const QString& argument)>;

  explicit ControlOrders(QObject* parent = nullptr);

  void add(const QString& name, const QString& usage, Handler handler);

  // Runs one order line; never throws.
  Reply run(const QString& line);

  // One order per line on standard input; its end is not a reason to stop.
  void readStandardInput();

  // A QLocalServer under `name` taking the same orders; false (and `error`) when it cannot listen.
  bool listenOn(const QString& name, QString* error);

 private:
  void readStdinChunk();
  QStringList takeLines(QByteArray& buffer);

  struct Order {
    QString usage;
    Handler handler;
  };
  std::map<QString, Order> m_orders;
  QSocketNotifier* m_stdinNotifier = nullptr;
  QByteArray m_stdinBuffer;
  QLocalServer* m_localServer = nullptr;
};

}  // namespace nestbay::service
