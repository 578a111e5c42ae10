#pragma once

#include <QString>

namespace nestbay {

// A household member as the whiteboard shows them.
struct DataUser {
  qint64 id = 0;
  QString name;
  QString picture;  // profile picture reference
};

}  // namespace nestbay
