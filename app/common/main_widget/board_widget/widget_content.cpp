#include "common/main_widget/board_widget/widget_content.h"

#include "common/error.h"
#include "common/log.h"
#include "common/nestbay_colors.h"

namespace nestbay {

void RecordHolder::setRecord(std::shared_ptr<DataWidget> record) {
  if (record && record != record_) {
    record_ = std::move(record);
    Q_EMIT recordChanged();
  }
}

QColor RecordHolder::textColor() const { return NestbayColors::getTextColorFromBackgroundColor(record_->color); }

void PlaceholderContent::updateData(const DataWidget&) {}

void PlaceholderContent::processCommand(const Json&) {
  fail(QStringLiteral("The placeholder content takes no commands"));
}

WidgetContent::WidgetContent(std::shared_ptr<DataWidget> record, QObject* parent)
    : QObject(parent), record_(std::move(record)) {
  holder_.setRecord(record_);
}

void WidgetContent::setUp() {
  if (view_) {
    return;
  }
  view_ = getWidget(&holder_, this);
  Q_EMIT viewChanged();
}

ContentView* WidgetContent::getWidget(RecordHolder* holder, QObject* parent) {
  // Each kind of content joins this choice as it is built; until then every type shows the
  // placeholder, as an unknown type does.
  return new PlaceholderContent(holder, parent);
}

void WidgetContent::updateContentData(const DataWidget& record) {
  try {
    if (view_) {
      view_->updateData(record);
    }
  } catch (...) {
    // A view that cannot take the record loads its data itself when it is drawn.
  }
}

void WidgetContent::commandReceived(const Json& command) {
  if (!view_) {
    return;
  }
  try {
    view_->processCommand(command);
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

}  // namespace nestbay
