#pragma once

#include <QString>

namespace nestbay {

// A weather widget's place: the forecast office and grid point are what the weather request sends.
struct DataLocation {
  QString address;
  QString city;
  QString office;
  qint64 x = 0;
  qint64 y = 0;
};

}  // namespace nestbay
