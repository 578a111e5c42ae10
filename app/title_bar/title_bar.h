#pragma once

#include "common/data_classes/data_display.h"
#include "common/server/web_socket.h"

#include <QObject>

#include <memory>

namespace nestbay {

// The strip above the main area; bound to one display record object.
class TitleBar : public QObject {
  Q_OBJECT
  Q_PROPERTY(nestbay::StatusIcon* statusIcon READ statusIcon CONSTANT)

 public:
  // The status dot's radius: the medium label size.
  static constexpr qreal kStatusRadius = 12;

  TitleBar(std::shared_ptr<DataDisplay> record, QObject* parent = nullptr);

  const std::shared_ptr<DataDisplay>& record() const { return record_; }
  StatusIcon* statusIcon() const { return statusIcon_; }

 private:
  std::shared_ptr<DataDisplay> record_;
  StatusIcon* statusIcon_;
};

}  // namespace nestbay
