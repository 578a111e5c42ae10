import QtQuick
import Nestbay

// One day list: a rounded box with the day's header, then its items, or "<None>". The kind gives
// the view of one item as `itemDelegate` (a component, or a chooser by the role "form"); each
// delegate gets the item's model as its required `item` when it is made, so an item that is
// already open is drawn open at once. The rows change one by one: a delegate lives as long as its
// item stays in the list.
Item {
    id: root
    required property DayListModel model
    property Component itemDelegate
    // A new text colour eases in over the fade, the header's line with the texts and the frame.
    readonly property color textColor: textGlide.value
    ColorGlide { id: textGlide; to: root.model.textColor; duration: 750 }

    implicitHeight: box.height + Theme.spacingSmall / 2

    Rectangle {
        id: box
        x: Theme.spacingSmall / 2
        width: root.width - Theme.spacingSmall
        height: column.height
        radius: Theme.spacingLarge
        color: "transparent"

        Column {
            id: column
            width: parent.width

            // Rounded top corners, square bottom ones: one fill cut by the clip, so nothing
            // overlaps (overlaps show when the board is dimmed).
            Item {
                id: header
                width: parent.width
                height: headerText.implicitHeight + Theme.spacingSmall
                clip: true
                Rectangle {
                    width: parent.width
                    height: parent.height + radius
                    radius: Theme.spacingLarge
                    color: root.model.headerColor
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: root.textColor
                }
                Text {
                    id: headerText
                    anchors.centerIn: parent
                    // A long day's name on a narrow tile ends in "…" rather than under the frame.
                    width: Math.min(implicitWidth, parent.width - Theme.spacingSmall)
                    elide: Text.ElideRight
                    text: root.model.header
                    color: root.textColor
                    font.family: "Roboto"
                    font.pixelSize: Theme.bodyMedium
                }
            }

            Text {
                width: parent.width
                visible: root.model.count === 0
                horizontalAlignment: Text.AlignHCenter
                topPadding: Theme.spacingSmall / 2
                bottomPadding: Theme.spacingSmall / 2
                text: "<None>"
                textFormat: Text.PlainText
                color: root.textColor
                font.family: "Roboto"
                font.pixelSize: Theme.bodyMedium
            }

            Repeater {
                model: root.model
                delegate: root.itemDelegate
            }

            Item {
                width: parent.width
                height: Theme.spacingSmall / 2
            }
        }

        // The frame, drawn over the header's fill.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: root.textColor
        }
    }
}
