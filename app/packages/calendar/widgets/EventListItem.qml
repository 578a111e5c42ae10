import QtQuick
import Nestbay

// The box of an event; the calendar's delegate chooser puts the row of the item's form into it
// (same day, several days, holiday, birthday; none for an empty box).
ListItemFrame {
    id: root
    required property EventListItemModel item
    model: item
    default property alias row: body.data
    readonly property color textColor: item.textColor

    width: parent ? parent.width : 0

    content: Item {
        width: root.width
        height: box.height + Theme.spacingSmall / 2

        Rectangle {
            id: box
            x: Theme.spacingSmall / 2
            y: Theme.spacingSmall / 2
            width: parent.width - Theme.spacingSmall
            height: Math.max(body.height, Theme.spacingSmall) + Theme.spacingSmall
            radius: Theme.spacingSmall
            color: boxGlide.value
            border.width: 1
            border.color: borderGlide.value
            ColorGlide { id: boxGlide; to: root.item.boxColor; duration: 1000 }
            ColorGlide { id: borderGlide; to: root.textColor; duration: 1000 }

            Column {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
