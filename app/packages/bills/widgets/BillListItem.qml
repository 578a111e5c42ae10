import QtQuick
import Nestbay

// A bill: owner's picture and name with the payment dot, the bill's name and the amount.
ListItemFrame {
    id: root
    required property BillListItemModel item
    model: item
    readonly property color textColor: item.textColor
    readonly property real dotSize: Theme.spacingLarge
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
            height: Math.max(picture.height, lines.height) + Theme.spacingSmall
            radius: Theme.spacingSmall
            color: boxGlide.value
            border.width: 1
            border.color: borderGlide.value
            ColorGlide { id: boxGlide; to: root.item.boxColor; duration: 1000 }
            ColorGlide { id: borderGlide; to: root.textColor; duration: 1000 }

            // The owner's picture; until it loads (or when it cannot) the plain circle.
            CircleImage {
                id: picture
                objectName: "ownerPicture"
                x: Theme.spacingSmall / 3
                anchors.verticalCenter: parent.verticalCenter
                width: root.pictureSize
                height: root.pictureSize
                color: Theme.overlayColor
                source: root.item.picture
            }

            Column {
                id: lines
                anchors.left: picture.right
                anchors.leftMargin: Theme.spacingSmall
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingSmall
                anchors.verticalCenter: parent.verticalCenter

                Item {
                    width: parent.width
                    height: Math.max(owner.implicitHeight, root.dotSize)
                    TextUpdater {
                        id: owner
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - root.dotSize - Theme.spacingSmall)
                        height: implicitHeight
                        model: root.item.ownerName
                        color: root.textColor
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: root.dotSize
                        height: root.dotSize
                        radius: width / 2
                        color: root.item.dotColor
                    }
                }

                Item {
                    width: parent.width
                    height: Math.max(billName.implicitHeight, amount.implicitHeight)
                    TextUpdater {
                        id: billName
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, parent.width - amount.width - Theme.spacingSmall))
                        height: implicitHeight
                        model: root.item.billName
                        color: root.textColor
                    }
                    TextUpdater {
                        id: amount
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        // On a narrow row a long amount shrinks too, leaving the name at least half.
                        width: Math.min(implicitWidth,
                                        Math.max((parent.width - Theme.spacingSmall) / 2,
                                                 parent.width - Theme.spacingSmall - billName.implicitWidth))
                        height: implicitHeight
                        model: root.item.amount
                        color: root.textColor
                    }
                }
            }
        }
    }
}
