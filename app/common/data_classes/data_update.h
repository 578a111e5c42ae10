#pragma once

#include "common/json.h"

#include <QString>

namespace nestbay {

// What a version check found: the "data" of the reply to "getVersion".
struct DataUpdate {
  qint64 displayId = 0;
  QString currentVersion;
  QString newVersion;
  QString buildNumber;
  QString releaseNotes = QStringLiteral("[]");  // JSON text of an array of texts
  bool updateRequired = false;
  QString date = QStringLiteral("1970-01-01");

  Json getMap() const {
    Json map = Json::object();
    map["displayId"] = displayId;
    map["currentVersion"] = currentVersion.toStdString();
    map["newVersion"] = newVersion.toStdString();
    map["buildNumber"] = buildNumber.toStdString();
    map["releaseNotes"] = releaseNotes.toStdString();
    map["updateRequired"] = updateRequired;
    map["date"] = date.toStdString();
    return map;
  }
};

}  // namespace nestbay
