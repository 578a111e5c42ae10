import QtQuick
import Nestbay

// A meal list on one day: the owner's picture and name on the left, breakfast, lunch and dinner
// on the right.
ListItemFrame {
    id: root
    required property MealListItemModel item
    model: item
    readonly property color textColor: item.textColor
    readonly property real pictureSize: 2 * Theme.spacingLarge

    width: parent ? parent.width : 0

    Item {
        width: root.width
        height: box.height + Theme.spacingSmall / 2

        Rectangle {
            id: box
            x: Theme.spacingSmall / 2
            y: Theme.spacingSmall / 2
            width: parent.width - Theme.spacingSmall
            height: Math.max(owner.height, lines.height) + Theme.spacingSmall
            radius: Theme.spacingSmall
            color: boxGlide.value
            border.width: 1
            border.color: borderGlide.value
            ColorGlide { id: boxGlide; to: root.item.backgroundColor; duration: 1000 }
            ColorGlide { id: borderGlide; to: root.textColor; duration: 1000 }

            // One share of the row for the owner, three for the meals, a normal gap between.
            readonly property real inner: width - Theme.spacingSmall - Theme.spacingNormal

            Column {
                id: owner
                x: Theme.spacingSmall / 2
                anchors.verticalCenter: parent.verticalCenter
                width: box.inner / 4
                padding: Theme.spacingSmall / 2
                spacing: Theme.spacingSmall

                // The owner's picture; until it loads (or when it cannot) the plain circle.
                CircleImage {
                    objectName: "ownerPicture"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.pictureSize
                    height: root.pictureSize
                    color: Theme.overlayColor
                    source: root.item.picture
                }
                Text {
                    width: owner.width - owner.leftPadding - owner.rightPadding
                    horizontalAlignment: Text.AlignHCenter
                    text: root.item.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: borderGlide.value
                    font.family: "Roboto"
                    font.pixelSize: Theme.bodyMedium
                }
            }

            Column {
                id: lines
                anchors.left: owner.right
                anchors.leftMargin: Theme.spacingNormal
                anchors.verticalCenter: parent.verticalCenter
                width: 3 * box.inner / 4

                TextUpdater {
                    width: Math.min(implicitWidth, lines.width)
                    height: implicitHeight
                    model: root.item.breakfast
                    color: root.textColor
                }
                TextUpdater {
                    width: Math.min(implicitWidth, lines.width)
                    height: implicitHeight
                    model: root.item.lunch
                    color: root.textColor
                }
                TextUpdater {
                    width: Math.min(implicitWidth, lines.width)
                    height: implicitHeight
                    model: root.item.dinner
                    color: root.textColor
                }
            }
        }
    }
}
