#include "title_bar/title_bar.h"

#include "common/globals.h"

namespace nestbay {

TitleBar::TitleBar(std::shared_ptr<DataDisplay> record, QObject* parent)
    : QObject(parent), record_(std::move(record)), statusIcon_(ws().getStatusIconWidget(kStatusRadius)) {}

}  // namespace nestbay
