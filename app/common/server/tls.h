#pragma once

#include <QSslConfiguration>
#include <QString>

namespace nestbay {

// The trust every connection of the display uses (link, updates, pictures): the peer is always
// verified; the authorities of caFile (an optional PEM file, for a self-hosted or test service)
// are trusted in addition to the system's.
QSslConfiguration verifiedTls(const QString& caFile);

}  // namespace nestbay
