// The reference display service: a sample household served over wss:// on loopback, steered
// by orders on standard input or a local socket. See README.md beside this file.

#include "reference_service.h"
#include "service_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace nestbay::service;

// Turns the command line into an Options and runs a ReferenceService on it until the event loop
// ends. Port, descriptor, device ids and code lifetime are checked for form and range, and the
// certificate and key for being given, all before the service is constructed. The first bad value
// ends the program with a message on standard error and status 2, while a service that fails to
// start gives 1. Otherwise the status is the event loop's.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("nestbay_reference_service"));
  installQtMessageHandler();

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Nestbay Board reference display service (loopback only)."));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on, 0 for any free one."),
                                QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption listenFd(QStringLiteral("listen-fd"),
                                    QStringLiteral("Listen on this inherited bound socket instead of --port."),
                                    QStringLiteral("FD"));
  const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."),
                                QStringLiteral("FILE"));
  const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."),
                               QStringLiteral("FILE"));
  const QCommandLineOption known(QStringLiteral("known-device"),
                                 QStringLiteral("A device of the household (repeatable)."), QStringLiteral("GUID"));
  const QCommandLineOption control(QStringLiteral("control-socket"),
                                   QStringLiteral("Also take orders on this local socket."), QStringLiteral("NAME"));
  const QCommandLineOption codeLifetime(QStringLiteral("code-lifetime"),
                                        QStringLiteral("How long a pairing code holds, in seconds (default 300)."),
                                        QStringLiteral("SECONDS"), QStringLiteral("300"));
  const QCommandLineOption noBoardPush(QStringLiteral("no-board-push"),
                                       QStringLiteral("Do not send a household display the board after its record."));
  const QCommandLineOption updateBundle(QStringLiteral("update-bundle"),
                                        QStringLiteral("Also serve this program folder as build 4 on an update host."),
                                        QStringLiteral("DIR"));
  const QCommandLineOption updateSigningKey(
      QStringLiteral("update-signing-key"),
      QStringLiteral("Sign build 4's hash list with the Ed25519 seed (32 bytes, base64) in this file."),
      QStringLiteral("FILE"));
  parser.addOptions(
      {port, listenFd, cert, key, known, control, codeLifetime, noBoardPush, updateBundle, updateSigningKey});
  // Handles --help and unknown options by itself and ends the program for them, so the code below
  // sees only options declared above.
  parser.process(app);

  // Returns the status so that a check can report and leave main in one statement.
  auto fail = [](const QString& message) {
    std::fprintf(stderr, "nestbay_reference_service: %s\n", qPrintable(message));
    return 2;
  };
  Options options;
  bool portOk = false;
  // Read into a wider type so the range can be tested before narrowing; 70000 would otherwise wrap
  // to 4464. Empty, negative or partly numeric text leaves portOk false.
  const uint portValue = parser.value(port).toUInt(&portOk);
  if (!portOk || portValue > 65535)
    return fail(QStringLiteral("--port needs a number from 0 to 65535"));
  options.port = quint16(portValue);
  // Without the option, options.listenFd keeps its default. The port has been checked by now even
  // when a descriptor is given.
  if (parser.isSet(listenFd)) {
    bool fdOk = false;
    options.listenFd = parser.value(listenFd).toInt(&fdOk);
    if (!fdOk || options.listenFd < 0)
      return fail(QStringLiteral("--listen-fd needs an open descriptor's number"));
  }
  options.certFile = parser.value(cert);
  options.keyFile = parser.value(key);
  // Covers both a missing option and one given an empty value. The files themselves are not opened
  // here.
  if (options.certFile.isEmpty() || options.keyFile.isEmpty())
    return fail(QStringLiteral("--cert and --key are required"));
  // Ids are kept in command-line order, repeats included. An upper-case UUID is refused, not
  // converted, and the message shows the id only after maskId.
  for (const QString& guid : parser.values(known)) {
    if (!Household::isDeviceId(guid.toStdString()))
      return fail(QStringLiteral("--known-device needs a lower-case version-4 UUID, got ") + maskId(guid));
    options.knownDevices.push_back(guid.toStdString());
  }
  options.controlSocket = parser.value(control);
  bool lifetimeOk = false;
  // Zero has to be excluded by the range check because it parses well; a negative number already
  // fails to parse. The upper limit, 86400 seconds, is one day.
  const uint lifetime = parser.value(codeLifetime).toUInt(&lifetimeOk);
  if (!lifetimeOk || lifetime < 1 || lifetime > 86400)
    return fail(QStringLiteral("--code-lifetime needs a number of seconds from 1 to 86400"));
  options.codeLifetime = std::chrono::seconds(lifetime);
  // The option switches the push off, so its presence is inverted: leaving it out means the board
  // is pushed.
  options.boardPush = !parser.isSet(noBoardPush);
  options.updateBundle = parser.value(updateBundle);
  options.updateSigningKey = parser.value(updateSigningKey);

  // Created after `app` and so destroyed before it, which Qt objects need. The options must be
  // complete by this point.
  ReferenceService service(options);
  if (!service.start())
    return 1;
  return app.exec();
}
