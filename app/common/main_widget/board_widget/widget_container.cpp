/*
 * Turns a record's grid place into the tile's position and size, and keeps tile and content in
 * step as the record changes. setUpView comes first: it places the tile, creates the content and
 * starts the wait before the tile shows; resizing, updating and removing fail without it. The
 * record object starts out shared with the content's holder, so updates write into it field by
 * field. Removal sets the height to zero, leaves the stack list and later signals collapseEnded.
 */
#include "common/main_widget/board_widget/widget_container.h"

#include "common/board.h"
#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/nestbay_colors.h"
#include "packages/common/text.h"

#include <cmath>

namespace nestbay {
namespace {

// NaN equals nothing here, itself included, so a record with a NaN font size counts as different
// each time.
bool sameReal(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

}  // namespace

WidgetContainer::WidgetContainer(const DataWidget& record, QObject* parent)
    : QObject(parent), record_(std::make_shared<DataWidget>(record)) {}

void WidgetContainer::setUpView() {
  if (viewSetUp_) {
    log(QStringLiteral("The tile's view of widget %1 is already set up").arg(record_->id));
    return;
  }
  viewSetUp_ = true;
  // Grid units times the current cell size: with cells 100 wide and 150 high, posLeft 3, posTop 1,
  // width 2 and height 1 give left 300, top 150, width 200 and height 150.
  left_ = static_cast<qreal>(record_->posLeft) * boardColumnWidth();
  top_ = static_cast<qreal>(record_->posTop) * boardRowHeight();
  width_ = static_cast<qreal>(record_->width) * boardColumnWidth();
  height_ = static_cast<qreal>(record_->height) * boardRowHeight();
  headingColor_ = NestbayColors::getTextColorFromBackgroundColor(record_->color);
  content_ = new WidgetContent(record_, this);
  content_->setUp();
  Q_EMIT geometryChanged();
  Q_EMIT recordChanged();
  Q_EMIT contentChanged();
  showWidget().detach();
}

Task<void> WidgetContainer::showWidget() {
  co_await wait(milliseconds(kFadeMs));
  visible_ = true;
  Q_EMIT visibleChanged();
}

void WidgetContainer::requireView() const {
  if (!viewSetUp_) {
    fail(QStringLiteral("The tile of widget %1 has no view yet").arg(record_->id));
  }
}

void WidgetContainer::updateSize() {
  requireView();
  left_ = static_cast<qreal>(record_->posLeft) * boardColumnWidth();
  top_ = static_cast<qreal>(record_->posTop) * boardRowHeight();
  width_ = static_cast<qreal>(record_->width) * boardColumnWidth();
  // A removed tile stays collapsed: its record keeps its height, but it must not show again.
  height_ = collapsed_ ? 0 : static_cast<qreal>(record_->height) * boardRowHeight();
  Q_EMIT geometryChanged();
}

bool WidgetContainer::isWidgetDataDifferent(const DataWidget& a, const DataWidget& b) {
  // type, subType and the size limits are not compared, so updateWidgetData drops a record that
  // differs only in those.
  return a.width != b.width || a.height != b.height || a.posLeft != b.posLeft || a.posTop != b.posTop ||
         !sameReal(a.fontSizeTitle, b.fontSizeTitle) || !sameReal(a.fontSizeBody, b.fontSizeBody) ||
         a.color != b.color || a.data != b.data;
}

void WidgetContainer::updateWidgetData(const DataWidget& newRecord) {
  requireView();
  if (!isWidgetDataDifferent(*record_, newRecord)) {
    return;
  }
  checkWidth(newRecord);
  checkHeight(newRecord);
  checkTop(newRecord);
  checkLeft(newRecord);
  checkColor(newRecord);
  checkTitle(newRecord);
  // Written into the existing object, since replacing it would cut the tile's record off from the
  // one given to the content. The tile's own signals wait until these fields are in, so a slot
  // reads the new values.
  DataWidget& own = *record_;
  own.type = newRecord.type;
  own.subType = newRecord.subType;
  own.data = newRecord.data;
  own.fontSizeBody = newRecord.fontSizeBody;
  own.minWidth = newRecord.minWidth;
  own.minHeight = newRecord.minHeight;
  own.maxWidth = newRecord.maxWidth;
  own.maxHeight = newRecord.maxHeight;
  Q_EMIT geometryChanged();
  Q_EMIT recordChanged();
  if (content_) {
    content_->updateContentData(newRecord);
  }
}

void WidgetContainer::checkWidth(const DataWidget& newRecord) {
  if (newRecord.width != record_->width) {
    record_->width = newRecord.width;
    width_ = static_cast<qreal>(record_->width) * boardColumnWidth();
  }
}

void WidgetContainer::checkHeight(const DataWidget& newRecord) {
  if (newRecord.height != record_->height) {
    record_->height = newRecord.height;
    // A new height lifts a collapse; otherwise the next updateSize would set the tile back to
    // zero.
    collapsed_ = false;
    height_ = static_cast<qreal>(record_->height) * boardRowHeight();
  }
}

void WidgetContainer::checkTop(const DataWidget& newRecord) {
  if (newRecord.posTop != record_->posTop) {
    record_->posTop = newRecord.posTop;
    top_ = static_cast<qreal>(record_->posTop) * boardRowHeight();
  }
}

void WidgetContainer::checkLeft(const DataWidget& newRecord) {
  if (newRecord.posLeft != record_->posLeft) {
    record_->posLeft = newRecord.posLeft;
    left_ = static_cast<qreal>(record_->posLeft) * boardColumnWidth();
  }
}

void WidgetContainer::checkColor(const DataWidget& newRecord) {
  if (newRecord.color != record_->color) {
    record_->color = newRecord.color;
    headingColor_ = NestbayColors::getTextColorFromBackgroundColor(record_->color);
    if (content_) {
      // The holder ignores a pointer it already has, so a fresh copy is needed to make it signal
      // the new colour. From here on the holder's record is a separate object from record_.
      content_->holder()->setRecord(std::make_shared<DataWidget>(newRecord));
    }
  }
}

void WidgetContainer::checkTitle(const DataWidget& newRecord) {
  if (!sameReal(newRecord.fontSizeTitle, record_->fontSizeTitle)) {
    record_->fontSizeTitle = newRecord.fontSizeTitle;
  }
}

void WidgetContainer::removeWidget() {
  requireView();
  // A second call would start another timer and emit collapseEnded twice.
  if (collapsed_) {
    return;
  }
  collapsed_ = true;
  height_ = 0;
  Q_EMIT geometryChanged();
  // Off the board at once: a removed tile takes no more commands or list changes and has no place
  // in the stored board. Its owner releases it once it has shrunk away.
  stackList().removeAll(this);
  after(milliseconds(kMoveMs), this, [this] { Q_EMIT collapseEnded(); });
}

void WidgetContainer::commandReceived(const Json& command) {
  // Before set-up there is no content, and the command is dropped without an error.
  if (content_) {
    content_->commandReceived(command);
  }
}

QString WidgetContainer::heading() const { return capitalize(record_->type); }

// The title size is a factor on the board's font size: 1.5 with a board size of 20 gives 30.
qreal WidgetContainer::headingSize() const { return record_->fontSizeTitle * boardFontSize(); }

QColor WidgetContainer::frameColor() const { return NestbayColors::getBoardWidgetBorderColor(record_->color); }

QColor WidgetContainer::fillColor() const { return NestbayColors::getBackgroundColor(record_->color); }

}  // namespace nestbay
