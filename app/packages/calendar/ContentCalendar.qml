import QtQuick
import Qt.labs.qmlmodels
import Nestbay

// The events of three days, today on top, paging by itself when taller than the tile.
Item {
    id: root
    required property ContentCalendarModel model

    opacity: model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model.fadeDuration } }
    ViewLink { model: root.model }

    DayListColumn {
        anchors.fill: parent
        model: root.model
        // One delegate per form; an item whose form changes gets its row made anew.
        itemDelegate: DelegateChooser {
            role: "form"
            DelegateChoice {
                roleValue: EventListItemModel.SameDay
                EventListItem { id: sameDay; EventListItem.SameDayRow { item: sameDay.item } }
            }
            DelegateChoice {
                roleValue: EventListItemModel.MultiDay
                EventListItem { id: multiDay; EventListItem.MultiDayRow { item: multiDay.item } }
            }
            DelegateChoice {
                roleValue: EventListItemModel.Holiday
                EventListItem { id: holiday; EventListItem.HolidayRow { item: holiday.item } }
            }
            DelegateChoice {
                roleValue: EventListItemModel.Birthday
                EventListItem { id: birthday; EventListItem.BirthdayRow { item: birthday.item } }
            }
            DelegateChoice { EventListItem {} }
        }
    }
}
