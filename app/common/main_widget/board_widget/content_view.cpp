/*
 * Keeps the record a tile's body draws from, and gates when the body may act on new ones. The
 * first attachment of the view runs start(), and from then on updateData hands records to
 * takeRecord. Pushed commands arrive at processCommand, and commandTarget picks the object and
 * action out of one.
 */
#include "common/main_widget/board_widget/content_view.h"

#include "common/error.h"
#include "common/nestbay_colors.h"

namespace nestbay {

void RecordHolder::setRecord(std::shared_ptr<DataWidget> record) {
  // Null is ignored, so record_ can always be dereferenced. The comparison is by pointer: a record
  // edited in place and set again emits nothing.
  if (record && record != record_) {
    record_ = std::move(record);
    Q_EMIT recordChanged();
  }
}

QColor RecordHolder::textColor() const { return NestbayColors::getTextColorFromBackgroundColor(record_->color); }

void ContentView::attachedChange(bool attached) {
  if (attached && !started_) {
    started_ = true;
    start();
  }
}

void ContentView::updateData(const DataWidget& record) {
  if (!started_) {
    return;
  }
  try {
    takeRecord(record);
  } catch (...) {
    // The view loads its data again with its next record or date.
  }
}

void ContentView::processCommand(const Json&) {}

std::optional<CommandTarget> ContentView::commandTarget(const Json& command) {
  if (!command.is_object()) {
    return std::nullopt;
  }
  const auto data = command.find("data");
  if (data == command.end() || !data->is_object()) {
    return std::nullopt;
  }
  const auto object = data->find("object");
  const auto action = data->find("action");
  if (object == data->end() || action == data->end() || !object->is_string() || !action->is_string()) {
    return std::nullopt;
  }
  // The last member points into command, so the target must not outlive it.
  return CommandTarget{QString::fromStdString(object->get<std::string>()),
                       QString::fromStdString(action->get<std::string>()), &*data};
}

QUrl PlaceholderContent::viewSource() const {
  return viewUrl(QStringLiteral("common/main_widget/board_widget/PlaceholderContent.qml"));
}

void PlaceholderContent::processCommand(const Json&) {
  fail(QStringLiteral("The placeholder content takes no commands"));
}

}  // namespace nestbay
