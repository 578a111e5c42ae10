#pragma once

#include "bills.h"
#include "events.h"
#include "meals.h"
#include "whiteboards.h"
#include "control_orders.h"
#include "display_service.h"
#include "household.h"
#include "jokes.h"
#include "pairing.h"
#include "pictures.h"
#include "tcp_relay.h"
#include "update_archive.h"
#include "weather.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace nestbay::service {

struct Options {
  quint16 port = 0;
  int listenFd = -1;  // an inherited bound socket to listen on in place of `port`
  QString certFile;
  QString keyFile;
  std::vector<std::string> knownDevices;
  QString controlSocket;
  std::chrono::seconds codeLifetime{300};
  bool boardPush = true;
  QString updateBundle;  // a program folder to publish as build 4; empty: no update host
  QString updateSigningKey;  // file holding an Ed25519 seed (base64); set: the hash list is signed
};

// The whole service: the household, the WebSocket server behind its relay, and the operator's
// orders that steer them.
class ReferenceService : public QObject {
  Q_OBJECT
 public:
  explicit ReferenceService(const Options& options, QObject* parent = nullptr);

  // Loads the certificate, starts listening and prints "listening on port N"; false (having
  // logged why) when something is missing.
  bool start();

 private:
  void addRequests();
  void addOrders();
  void addPairingOrders();
  void addBoardOrders();

  bool isConnected(const std::string& guid) const;

  Options m_options;
  Household m_household;
  Pairing m_pairing;
  RecordStore m_bills{QDate::currentDate(), billKind};
  RecordStore m_events{QDate::currentDate(), eventKind};
  RecordStore m_meals{QDate::currentDate(), mealKind};
  Whiteboards m_whiteboards;
  std::unique_ptr<DisplayService> m_displays;
  std::unique_ptr<TcpRelay> m_relay;
  ControlOrders m_orders;
  std::unique_ptr<UpdateArchive> m_updates;
  std::unique_ptr<PictureHost> m_pictures;
  JokeBank m_jokes;
  WeatherDesk m_weather;
};

}  // namespace nestbay::service
