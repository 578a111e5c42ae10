/*
 * Puts the service together and connects its two sides: requests from displays, and orders from
 * the operator. The constructor registers orders while the network parts don't exist yet; start()
 * builds those parts in the order in which they depend on one another and only then begins to read
 * orders. An order typically changes the household, board or pairing state, pushes a frame through
 * the display service and returns a reply with the count reached. Displays come in through the
 * relay, which is where connection faults are produced, while requests are answered by handlers
 * registered on the display service.
 */
#include "reference_service.h"

#include "commands.h"
#include "order_arguments.h"
#include "service_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// Nothing is returned for text that isn't wholly an integer or doesn't fit 64 bits, so a caller
// can tell a failure from a real 0.
std::optional<std::int64_t> toInteger(const QString& text) {
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QStringList words(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  // Skipping empty parts means that leading and trailing blanks add no words, and an empty
  // argument gives an empty list rather than one empty word.
  return text.split(blanks, Qt::SkipEmptyParts);
}

QString listText(const std::vector<std::int64_t>& ids) {
  QStringList texts;
  for (const auto id : ids)
    texts << QString::number(id);
  return texts.join(QLatin1Char(','));
}

// An unreadable file gives no value, while an empty file gives an empty array; the latter is
// caught later, when no certificate or key is found in it.
std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    logLine(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  return file.readAll();
}

}  // namespace

ReferenceService::ReferenceService(const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_household(options.knownDevices), m_pairing(options.codeLifetime) {
  // Registration only stores the handlers. They reach m_displays and m_relay through `this` when
  // they run, because both pointers are still null here and are set in start().
  addOrders();
  addPairingOrders();
  addBoardOrders();
  addBillOrders(m_orders, m_bills, [this](const QString& frame) { return m_displays->sendToAll(frame); });
  addEventOrders(m_orders, m_events, [this](const QString& frame) { return m_displays->sendToAll(frame); });
  addMealOrders(m_orders, m_meals, [this](const QString& frame) { return m_displays->sendToAll(frame); });
  addWhiteboardOrders(m_orders, m_whiteboards, [this](const QString& frame) { return m_displays->sendToAll(frame); });
}

bool ReferenceService::start() {
  // Both files are read before either result is tested, so if both are unreadable the log names
  // both in one run.
  const auto certPem = readFile(m_options.certFile);
  const auto keyPem = readFile(m_options.keyFile);
  if (!certPem || !keyPem)
    return false;
  // A file may hold several certificates. They are presented in file order, so the service's own
  // certificate has to come first, followed by its issuers.
  const QList<QSslCertificate> chain = QSslCertificate::fromData(*certPem, QSsl::Pem);
  if (chain.isEmpty()) {
    logLine(QStringLiteral("no PEM certificate in ") + m_options.certFile);
    return false;
  }
  // QSslKey has to be told the algorithm and becomes null when the data doesn't fit it, so RSA is
  // tried first and EC second. Only when both fail is the file refused.
  QSslKey key(*keyPem, QSsl::Rsa, QSsl::Pem);
  if (key.isNull())
    key = QSslKey(*keyPem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) {
    logLine(QStringLiteral("no RSA or EC private key in ") + m_options.keyFile);
    return false;
  }

  // The same configuration goes to the display service, the update host and the picture host, so
  // it must be complete before the first of them is made.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // displays have no client certificates

  // From here the order counts: the display service must exist before handlers can be added to it,
  // and the handlers are added before listen(), so a display that connects at once already finds
  // them.
  m_displays = std::make_unique<DisplayService>(m_household, tls, this);
  m_displays->setBoardPush(m_options.boardPush);
  addRequests();
  m_jokes.install(*m_displays, m_orders);
  m_weather.install(*m_displays, m_orders);
  if (!m_displays->listen()) {
    logLine(QStringLiteral("cannot listen for WebSockets: ") + m_displays->errorString());
    return false;
  }
  // The relay needs the port that the display service received from listen(), so it can't be made
  // earlier. The port displays are meant to use is the relay's, which is the one logged at the
  // end.
  m_relay = std::make_unique<TcpRelay>(m_displays->port(), this);
  // A descriptor of 0 or more takes precedence over the port number; a negative one means that
  // none was handed over. The message below makes the same choice, so it names what was really
  // tried.
  if (m_options.listenFd >= 0 ? !m_relay->listenOn(m_options.listenFd) : !m_relay->listen(m_options.port)) {
    logLine(
        m_options.listenFd >= 0
            ? QStringLiteral("cannot listen on descriptor %1: %2").arg(m_options.listenFd).arg(m_relay->errorString())
            : QStringLiteral("cannot listen on port %1: %2").arg(m_options.port).arg(m_relay->errorString()));
    return false;
  }

  // Orders are read only now, because their handlers use m_displays and m_relay without a null
  // check. Moving this above the creation of either would let an early order run into a null
  // pointer.
  m_orders.readStandardInput();
  if (!m_options.controlSocket.isEmpty()) {
    QString error;
    if (!m_orders.listenOn(m_options.controlSocket, &error)) {
      logLine(QStringLiteral("cannot open control socket %1: %2").arg(m_options.controlSocket, error));
      return false;
    }
  }
  // The update host is optional, but once a bundle is named its failure stops the whole start
  // rather than leaving the service up without it.
  if (!m_options.updateBundle.isEmpty()) {
    m_updates = std::make_unique<UpdateArchive>(m_options.updateBundle, tls, m_options.updateSigningKey);
    if (!m_updates->start())
      return false;
    logLine(QStringLiteral("update host on port %1").arg(m_updates->port()));
  }
  for (const auto& guid : m_options.knownDevices)
    logLine(QStringLiteral("known device %1 (display %2)").arg(maskId(guid)).arg(m_household.displayNumber(guid)));
  m_pictures = std::make_unique<PictureHost>(tls);
  if (!m_pictures->start())
    return false;
  logLine(QStringLiteral("picture host on port %1").arg(m_pictures->port()));
  // The address contains the port the picture host was given, so it is known only after that host
  // has started, well after the weather part was installed.
  m_weather.setBaseUrl(m_pictures->baseUrl());
  // Logged last, after each configured part has started, so whoever waits for this line can rely
  // on the others being up.
  logLine(QStringLiteral("listening on port %1").arg(m_relay->port()));
  return true;
}

// Looks for an open connection with this device id. Entering a step-1 code depends on it, because
// the step-2 code can only be shown by a display that is there to receive it.
bool ReferenceService::isConnected(const std::string& guid) const {
  return std::any_of(m_displays->connections().begin(), m_displays->connections().end(),
                     [&](const auto& connection) { return connection->guid == guid; });
}

// Called from start() and not from the constructor, since it dereferences m_displays.
void ReferenceService::addRequests() {
  addBillRequests(*m_displays, m_bills);
  addEventRequests(*m_displays, m_events);
  addMealRequests(*m_displays, m_meals);
  addWhiteboardRequests(*m_displays, m_whiteboards);
  m_displays->addRequestHandler("display", "getCodeStep1", [this](const Request& request) {
    const DisplayConnection& from = request.from;
    const ordered_json& data = objectField(request.inner, "data");  // an object here, not a JSON text
    const std::string id = textField(data, "id");
    const std::string current = textField(data, "current_code");
    // The device is identified by its connection's guid, never by the id it sends. A mismatch of
    // id or current code is only noted in the log, and the display still gets a fresh code.
    const int number = m_household.displayNumber(from.guid);
    if (id != std::to_string(number))
      logLine(from.tag + QStringLiteral(": note: asks with display id \"%1\", its record's id is %2")
                             .arg(QString::fromStdString(id))
                             .arg(number));
    // Has to be read before startStep1() replaces the code. An empty current_code means that the
    // display claims none and is not remarked on; a non-empty one is noted when the device has no
    // step-1 code or a different one.
    const auto before = m_pairing.step1Of(from.guid);
    if (!current.empty() && (!before || before->code != current))
      logLine(from.tag + QStringLiteral(": note: current_code \"%1\" is not the step-1 code it was given")
                             .arg(QString::fromStdString(current)));
    if (m_household.isKnown(from.guid))
      logLine(from.tag + QStringLiteral(": note: asks for a code though it is one of the household's displays"));

    const PairingCode code = m_pairing.startStep1(from.guid, QDateTime::currentDateTimeUtc());
    logLine(QStringLiteral("pairing: %1 shows step-1 code %2 until %3 UTC")
                .arg(from.tag, QString::fromStdString(code.code), QString::fromStdString(code.expiresText())));
    return ordered_json{{"code", code.code}, {"dt_expires", code.expiresText()}};
  });

  m_displays->addRequestHandler("client", "validateListAccess", [this](const Request& request) {
    const ordered_json& lists = arrayField(request.inner, "lists");
    const std::int64_t user = integerField(request.inner, "user_id");
    const bool ours = user == Household::userId;
    // A foreign user is answered rather than refused: with lists [12, 13] the answer is [[12, 0],
    // [13, 0]]. Only for the household's own user is the board asked for the access value.
    if (!ours)
      logLine(
          request.from.tag +
          QStringLiteral(": note: asks list access for user %1, not the household's; no list is allowed").arg(user));
    ordered_json answer = ordered_json::array();
    for (const auto& id : lists) {
      // One id of the wrong type fails the whole request, because the throw abandons the pairs
      // already collected.
      if (!id.is_number_integer())
        throw RequestError("\"lists\" must hold integer list ids, got " + id.dump());
      answer.push_back(ordered_json::array({id, ours ? m_household.board().access(id.get<std::int64_t>()) : 0}));
    }
    return answer;
  });
}

void ReferenceService::addPairingOrders() {
  m_orders.add(
      QStringLiteral("enter-code1"), QStringLiteral("enter-code1 CODE     as the app: enter a display's step-1 code"),
      [this](const QString& argument) {
        // Codes are drawn in capitals and compared exactly, so upper-casing lets the operator type
        // them in either case.
        const std::string code = argument.trimmed().toUpper().toStdString();
        if (code.empty())
          return Reply::refused(QStringLiteral("enter-code1 needs the code a display shows"));
        // One time serves both the expiry check and the new code, so the step-2 lifetime counts
        // from the moment the step-1 code was accepted.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        std::string guid;
        try {
          guid = m_pairing.deviceWithStep1(code, now);
        } catch (const PairingError& error) {
          return Reply::refused(fromUtf8(error.what()));
        }
        // Tested before startStep2(), which spends the step-1 code. That is why a refusal here
        // leaves the code usable until it expires.
        if (!isConnected(guid))
          return Reply::refused(maskId(guid) + QStringLiteral(" is not connected; its code stays valid"));
        const PairingCode step2 = m_pairing.startStep2(guid, now);
        m_displays->sendTo(
            guid,
            frameText(command("showRegisterStep2",
                              {{"data", ordered_json{{"code", step2.code}, {"dt_expires", step2.expiresText()}}}})));
        return Reply::ok(
            QStringLiteral("%1 shows step-2 code %2 until %3 UTC")
                .arg(maskId(guid), QString::fromStdString(step2.code), QString::fromStdString(step2.expiresText())));
      });
  m_orders.add(QStringLiteral("enter-code2"),
               QStringLiteral("enter-code2 CODE     as the app: enter a display's step-2 code, pairing it"),
               [this](const QString& argument) {
                 const std::string code = argument.trimmed().toUpper().toStdString();
                 if (code.empty())
                   return Reply::refused(QStringLiteral("enter-code2 needs the code a display shows"));
                 std::string guid;
                 try {
                   // Throws both for an unknown code and for an expired one; the operator sees the
                   // exception's own text, which tells the two apart.
                   guid = m_pairing.deviceWithStep2(code, QDateTime::currentDateTimeUtc());
                 } catch (const PairingError& error) {
                   return Reply::refused(fromUtf8(error.what()));
                 }
                 // The codes are dropped first, so this one can't pair again, and the device
                 // becomes known before its display number goes into the reply. The connection
                 // isn't checked here: pairing holds even when registerSuccess reaches 0
                 // connections.
                 m_pairing.finish(guid);
                 m_household.know(guid);
                 const int sent = m_displays->sendTo(guid, frameText(command("registerSuccess")));
                 return Reply::ok(
                     QStringLiteral("%1 is now display %2 of the household; registerSuccess sent to %3 connection(s)")
                         .arg(maskId(guid))
                         .arg(m_household.displayNumber(guid))
                         .arg(sent));
               });
  m_orders.add(
      QStringLiteral("command"),
      QStringLiteral(
          "command ACTION [JSON] send {\"type\":\"command\",\"action\":ACTION,...JSON's keys} to every display"),
      [this](const QString& argument) {
        const QString text = argument.trimmed();
        // Splits the action from an optional JSON part: for refresh {"a":1} the captures are
        // "refresh" and {"a":1}. The dot also matches line breaks, so JSON spread over several
        // lines is still taken whole.
        static const QRegularExpression shape(QStringLiteral("^([A-Za-z0-9_.-]+)(?:\\s+(.*))?$"),
                                              QRegularExpression::DotMatchesEverythingOption);
        const auto match = shape.match(text);
        if (!match.hasMatch())
          return Reply::refused(
              QStringLiteral("command needs an action (letters, digits, _ . -), then optionally a JSON object"));
        ordered_json further = ordered_json::object();
        // Without a second part the object stays empty, and the frame carries just its type and
        // action.
        if (!match.captured(2).isEmpty()) {
          try {
            further = parseObject(match.captured(2).toStdString(), "the command's further keys");
          } catch (const FieldError& error) {
            return Reply::refused(fromUtf8(error.what()));
          }
        }
        // Refused rather than merged, so that the frame's action can't differ from the one the
        // order names and the reply reports.
        if (further.contains("type") || further.contains("action"))
          return Reply::refused(QStringLiteral("\"type\" and \"action\" come from the order itself"));
        const int count = m_displays->sendToAll(frameText(command(match.captured(1).toStdString(), further)));
        return Reply::ok(QStringLiteral("\"%1\" %2").arg(match.captured(1), pushedTo(count)));
      });
}

void ReferenceService::addBoardOrders() {
  // The handlers keep a reference to the household's board, so an order sees what earlier orders
  // did to it.
  Board& board = m_household.board();
  // The three change orders share their shape: check, apply to the board, push one part.
  auto change = [this](const char* key, const std::function<ordered_json()>& apply) {
    // Declared outside the try because the push and the reply both use it. `apply` changes the
    // board and returns the widget to send; if it throws, the function returns before any display
    // hears of it.
    ordered_json element;
    try {
      element = apply();
    } catch (const std::runtime_error& error) {  // FieldError or BoardError
      return Reply::refused(fromUtf8(error.what()));
    }
    // The command takes an array even for a single widget. The reply reads the id from the same
    // element and would print null if it had none.
    const int count = m_displays->sendToAll(frameText(widgetsCommand(key, ordered_json::array({element}))));
    return Reply::ok(
        QStringLiteral("%1 widget %2; %3")
            .arg(fromUtf8(key), QString::fromStdString(element.value("id", ordered_json()).dump()), pushedTo(count)));
  };

  // `change` is captured by copy, since the local variable is gone when the order runs. The inner
  // function may capture by reference because it is called before the handler returns.
  m_orders.add(QStringLiteral("widgets-add"),
               QStringLiteral("widgets-add JSON     put a widget on the board and push an \"add\""),
               [&board, change](const QString& argument) {
                 return change("add", [&] { return board.add(parseObject(argument.toStdString(), "the widget")); });
               });
  m_orders.add(QStringLiteral("widgets-update"),
               QStringLiteral("widgets-update JSON  change a widget (named by \"id\") and push an \"update\""),
               [&board, change](const QString& argument) {
                 return change("update",
                               [&] { return board.update(parseObject(argument.toStdString(), "the update")); });
               });
  m_orders.add(QStringLiteral("move"),
               QStringLiteral("move ID LEFT TOP [WIDTH HEIGHT]  place a widget on the grid and push an \"update\""),
               [&board, change](const QString& argument) {
                 // For "move 5 2 1 4 2" the numbers are widget 5, column 2, row 1, width 4 and
                 // height 2. Without the last two the size stays unset, and the board is told so
                 // rather than given zeros.
                 const QStringList parts = words(argument);
                 std::vector<std::int64_t> numbers;
                 for (const QString& part : parts) {
                   const auto number = toInteger(part);
                   if (!number)
                     return Reply::refused(QStringLiteral("move takes whole numbers, got \"%1\"").arg(part));
                   numbers.push_back(*number);
                 }
                 if (numbers.size() != 3 && numbers.size() != 5)
                   return Reply::refused(QStringLiteral("move needs ID LEFT TOP, optionally WIDTH HEIGHT"));
                 // Starts at 1 because the first number is an id, which may be large. The wide
                 // bounds only guarantee that the casts to int below lose nothing; whether the
                 // place suits the widget is for board.move() to decide.
                 for (size_t i = 1; i < numbers.size(); ++i) {
                   if (numbers[i] < -1000 || numbers[i] > 1000)
                     return Reply::refused(QStringLiteral("%1 is no place on a 12 x 4 grid").arg(numbers[i]));
                 }
                 std::optional<std::pair<int, int>> size;
                 if (numbers.size() == 5)
                   size = std::pair{int(numbers[3]), int(numbers[4])};
                 return change("update",
                               [&] { return board.move(numbers[0], int(numbers[1]), int(numbers[2]), size); });
               });
  m_orders.add(QStringLiteral("widgets-delete"),
               QStringLiteral("widgets-delete ID    take a widget off the board and push a \"delete\""),
               [this, &board](const QString& argument) {
                 // Doesn't go through `change`, because there is no widget left to send: the frame
                 // carries only the id, which is kept outside the try for that purpose.
                 std::int64_t id = 0;
                 try {
                   OrderArguments args(QStringLiteral("widgets-delete"), QStringLiteral("ID"), argument);
                   id = args.number("a widget id");
                   // Must come before the removal, so that a surplus word refuses the order while
                   // the widget is still on the board.
                   args.end();
                   board.remove(id);
                 } catch (const std::runtime_error& error) {  // FieldError or BoardError
                   return Reply::refused(fromUtf8(error.what()));
                 }
                 const int count = m_displays->sendToAll(
                     frameText(widgetsCommand("delete", ordered_json::array({ordered_json{{"id", id}}}))));
                 return Reply::ok(QStringLiteral("delete widget %1; %2").arg(id).arg(pushedTo(count)));
               });
  m_orders.add(
      QStringLiteral("save-widgets"), QStringLiteral("save-widgets         push the whole board (\"save_widgets\")"),
      [this, &board](const QString&) {
        const int count = m_displays->sendToAll(frameText(saveWidgetsCommand(board, Household::userId)));
        return Reply::ok(QStringLiteral("board of %1 widget(s) %2").arg(board.widgets().size()).arg(pushedTo(count)));
      });
  m_orders.add(
      QStringLiteral("delete-share"), QStringLiteral("delete-share LIST_ID end a list share and push \"delete_share\""),
      [this, &board](const QString& argument) {
        std::int64_t listId = 0;
        std::vector<std::int64_t> named;
        try {
          OrderArguments args(QStringLiteral("delete-share"), QStringLiteral("LIST_ID"), argument);
          listId = args.number("a list id");
          args.end();
          // Returns the ids of the widgets the list was taken from. They appear only in the
          // operator's reply; the frame names the list alone.
          named = board.deleteShare(listId);
        } catch (const std::runtime_error& error) {  // FieldError or BoardError
          return Reply::refused(fromUtf8(error.what()));
        }
        const int count =
            m_displays->sendToAll(frameText(command("delete_share", {{"data", ordered_json{{"list_id", listId}}}})));
        return Reply::ok(QStringLiteral("list %1 no longer shared, taken from widget(s) [%2]; %3")
                             .arg(listId)
                             .arg(listText(named), pushedTo(count)));
      });
  m_orders.add(
      QStringLiteral("settings"),
      QStringLiteral("settings JSON        change display-record keys of every connected display and push them"),
      [this](const QString& argument) {
        ordered_json settings;
        try {
          // Parsing and checking both come before the first record is touched, so a refused order
          // changes no display's settings, not even in part.
          settings = parseObject(argument.toStdString(), "the settings");
          Household::checkSettings(settings);
        } catch (const FieldError& error) {
          return Reply::refused(fromUtf8(error.what()));
        }
                 // Only the displays that are sent the change have it in their records.
        for (const auto& connection : m_displays->connections())
          m_household.changeSettings(connection->guid, settings);
        const int count = m_displays->sendToAll(frameText(command("updateDisplaySettings", {{"data", settings}})));
        return Reply::ok(pushedTo(count));
      });
  m_orders.add(
      QStringLiteral("board"), QStringLiteral("board                list the household's widgets and list shares"),
      [&board](const QString&) {
        QStringList lines;
        // Reads these keys with at(), which throws when one is absent, so a widget on the board
        // has to carry its type, position, size and colour.
        for (const auto& w : board.widgets())
          lines << QStringLiteral("widget %1 %2 at column %3 row %4, %5x%6, %7, lists [%8]")
                       .arg(w.at("id").get<std::int64_t>())
                       .arg(QString::fromStdString(w.at("type").get<std::string>()))
                       .arg(w.at("pos_left").get<std::int64_t>())
                       .arg(w.at("pos_top").get<std::int64_t>())
                       .arg(w.at("width").get<std::int64_t>())
                       .arg(w.at("height").get<std::int64_t>())
                       .arg(QString::fromStdString(w.at("color").get<std::string>()))
                       .arg(listText(Board::listsOf(w)));
        for (const auto& [list, access] : board.shares())
          lines << QStringLiteral("list %1 access %2").arg(list).arg(access);
        return Reply::ok(
            QStringLiteral("%1 widget(s), %2 share(s)").arg(board.widgets().size()).arg(board.shares().size()), lines);
      });
}

void ReferenceService::addOrders() {
  m_orders.add(
      QStringLiteral("drop"), QStringLiteral("drop                 reset every display's connection"),
      [this](const QString&) { return Reply::ok(QStringLiteral("dropped %1 connection(s)").arg(m_relay->dropAll())); });
  m_orders.add(QStringLiteral("stall"),
               QStringLiteral("stall                stop passing on what displays send (pings too)"),
               [this](const QString&) {
                 // The state stays until "unstall" clears it, and "status" reports it.
                 m_relay->setStalled(true);
                 return Reply::ok(QStringLiteral("stalled"));
               });
  m_orders.add(QStringLiteral("unstall"), QStringLiteral("unstall              pass on what displays send again"),
               [this](const QString&) {
                 m_relay->setStalled(false);
                 return Reply::ok(QStringLiteral("flowing"));
               });
  // Faults of the way in, for the link's soak: on or off, each.
  const auto onOff = [](const QString& argument, bool* on) {
    // Only the exact lower-case words count. For anything else the target is left alone and false
    // is returned, so the caller can reply with an error before touching the service.
    if (argument.trimmed() == QLatin1String("on"))
      *on = true;
    else if (argument.trimmed() == QLatin1String("off"))
      *on = false;
    else
      return false;
    return true;
  };
  m_orders.add(
      QStringLiteral("hold-new"),
      QStringLiteral("hold-new on|off      take new connections and never answer them (they stay held)"),
      [this, onOff](const QString& argument) {
        bool on = false;
        if (!onOff(argument, &on))
          return Reply::error(QStringLiteral("hold-new needs on or off"));
        // Acts at the relay, while close-new below acts at the display service. The two therefore
        // fail a new connection at different stages.
        m_relay->setHoldingNew(on);
        return Reply::ok(on ? QStringLiteral("holding new connections") : QStringLiteral("passing new connections"));
      });
  m_orders.add(
      QStringLiteral("close-new"),
      QStringLiteral("close-new on|off     close each new connection as soon as its upgrade is answered"),
      [this, onOff](const QString& argument) {
        bool on = false;
        if (!onOff(argument, &on))
          return Reply::error(QStringLiteral("close-new needs on or off"));
        m_displays->setClosingNew(on);
        return Reply::ok(on ? QStringLiteral("closing new connections") : QStringLiteral("keeping new connections"));
      });
  m_orders.add(QStringLiteral("lose-records"),
               QStringLiteral("lose-records N       leave the next N display-record requests unanswered"),
               [this](const QString& argument) {
                 bool number = false;
                 const int count = argument.trimmed().toInt(&number);
                 // The flag tells a real 0 from text that is no number: 0 is accepted, negative
                 // counts are not.
                 if (!number || count < 0)
                   return Reply::error(QStringLiteral("lose-records needs a whole number"));
                 m_displays->loseRecordAnswers(count);
                 return Reply::ok(QStringLiteral("losing %1 record answer(s)").arg(count));
               });
  m_orders.add(QStringLiteral("down"),
               QStringLiteral("down                 reset every connection, and each new one, until up"),
               [this](const QString&) {
                 // Unlike "drop", which acts once, this sets a state that "up" clears.
                 m_relay->setDown(true);
                 return Reply::ok(QStringLiteral("down"));
               });
  m_orders.add(QStringLiteral("up"), QStringLiteral("up                   take connections again"),
               [this](const QString&) {
                 m_relay->setDown(false);
                 return Reply::ok(QStringLiteral("up"));
               });
  m_orders.add(QStringLiteral("push"), QStringLiteral("push JSON            send a JSON frame to every display"),
               [this](const QString& argument) {
                 // Only tests that the text parses; the frame goes out exactly as typed, spacing
                 // included. Any JSON value passes, and the household's own state isn't changed to
                 // match.
                 if (!nlohmann::ordered_json::accept(argument.toStdString()))
                   return Reply::error(QStringLiteral("push needs valid JSON; nothing sent"));
                 return Reply::ok(QStringLiteral("pushed to %1 display(s)").arg(m_displays->sendToAll(argument)));
               });
  m_orders.add(QStringLiteral("push-raw"),
               QStringLiteral("push-raw TEXT        send any text to every display (\".\" keeps alive)"),
               [this](const QString& argument) {
                 // The text isn't trimmed here, so blanks alone count as something to send.
                 if (argument.isEmpty())
                   return Reply::error(QStringLiteral("push-raw needs a text; nothing sent"));
                 return Reply::ok(QStringLiteral("pushed to %1 display(s)").arg(m_displays->sendToAll(argument)));
               });
  m_orders.add(
      QStringLiteral("know"), QStringLiteral("know GUID            make a device one of the household's displays"),
      [this](const QString& argument) {
        const std::string guid = argument.trimmed().toStdString();
        if (!Household::isDeviceId(guid))
          return Reply::error(QStringLiteral("know needs a lower-case version-4 UUID"));
        // False means that the device was known before, which is not an error; it only changes the
        // wording of the reply. The number is looked up afterwards, when the device is known in
        // both cases.
        const bool added = m_household.know(guid);
        return Reply::ok(QStringLiteral("%1 %2 display %3")
                             .arg(maskId(guid), added ? QStringLiteral("is now") : QStringLiteral("already was"))
                             .arg(m_household.displayNumber(guid)));
      });
  m_orders.add(
      QStringLiteral("status"), QStringLiteral("status               list connected displays"), [this](const QString&) {
        QStringList lines;
        for (const auto& connection : m_displays->connections())
          lines << QStringLiteral("display %1 number %2 %3")
                       .arg(connection->tag)
                       .arg(m_household.displayNumber(connection->guid))
                       .arg(m_household.isKnown(connection->guid) ? QStringLiteral("known")
                                                                  : QStringLiteral("unknown"));
        // The two counts come from different layers, the display service and the relay, so they
        // can differ while a connection hasn't become a display yet.
        return Reply::ok(QStringLiteral("%1 display(s), %2 tcp connection(s), %3")
                             .arg(m_displays->connections().size())
                             .arg(m_relay->connectionCount())
                             .arg(m_relay->isStalled() ? QStringLiteral("stalled") : QStringLiteral("flowing")),
                         lines);
      });
  m_orders.add(QStringLiteral("quit"), QStringLiteral("quit                 stop the service"), [](const QString&) {
    // Queued so that the quit is handled by the event loop after this handler has returned; its
    // reply is made first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return Reply::ok(QStringLiteral("quitting"));
  });
}

}  // namespace nestbay::service
