import QtQuick
import Nestbay

// The bills of three days, today on top, scrolling only when taller than the tile.
Item {
    id: root
    required property ContentBillsModel model

    opacity: model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model.fadeDuration } }
    ViewLink { model: root.model }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: parent.width
            Repeater {
                model: root.model.dayLists
                DayListView {
                    required property DayListModel modelData
                    width: parent ? parent.width : 0
                    model: modelData
                    itemDelegate: Component { BillListItem {} }
                }
            }
        }
    }
}
