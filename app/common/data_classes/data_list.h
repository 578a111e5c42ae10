#pragma once

#include "common/data_classes/data_user.h"

namespace nestbay {

// A shared list and its owner.
struct DataList {
  qint64 id = 0;
  DataUser user;
};

}  // namespace nestbay
