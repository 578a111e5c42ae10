import QtQuick
import Nestbay

// An event in the form its model chose: same day, several days, holiday or birthday.
ListItemFrame {
    id: root
    required property QtObject modelData
    model: modelData
    readonly property color textColor: model ? model.textColor : Theme.textColor
    readonly property real pictureSize: 2 * Theme.spacingLarge
    // EventListItemModel.Form: Empty, SameDay, MultiDay, Holiday, Birthday.
    readonly property int form: model ? model.form : 0

    width: parent ? parent.width : 0

    Item {
        width: root.width
        height: box.height + Theme.spacingSmall / 2

        Rectangle {
            id: box
            x: Theme.spacingSmall / 2
            y: Theme.spacingSmall / 2
            width: parent.width - Theme.spacingSmall
            height: Math.max(body.item ? body.item.height : 0, Theme.spacingSmall) + Theme.spacingSmall
            radius: Theme.spacingSmall
            color: root.model ? root.model.boxColor : "transparent"
            border.width: 1
            border.color: root.textColor
            Behavior on color { ColorAnimation { duration: 1000 } }
            Behavior on border.color { ColorAnimation { duration: 1000 } }

            Loader {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: [null, sameDay, multiDay, holiday, birthday][root.form] || null
            }
        }
    }

    // The owner's picture over the name; until the picture loads (or when it cannot) the plain circle.
    component Owner: Column {
        CircleImage {
            objectName: "ownerPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.pictureSize
            height: root.pictureSize
            color: Theme.overlayColor
            source: root.model ? root.model.picture : ""
        }
        TextUpdater {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 4 * root.pictureSize)
            height: implicitHeight
            model: root.model ? root.model.ownerName : null
            color: root.textColor
        }
    }

    // Two texts pushed to the two ends of a line, each scaled down when they do not both fit.
    component Ends: Item {
        id: ends
        property QtObject start
        property QtObject end
        height: Math.max(leftText.implicitHeight, rightText.implicitHeight)
        TextUpdater {
            id: leftText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // Leaves the right text a third of the line when both are long.
            width: Math.min(implicitWidth, ends.width - Math.min(rightText.implicitWidth, ends.width / 3) - Theme.spacingSmall)
            height: implicitHeight
            model: ends.start
            color: root.textColor
        }
        TextUpdater {
            id: rightText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, ends.width - leftText.width - Theme.spacingSmall))
            height: implicitHeight
            model: ends.end
            color: root.textColor
        }
    }

    // Strip, owner, strip, the lines, strip: the row of every form but the holiday's.
    component OwnerRow: Item {
        id: row
        default property alias lines: fill.data
        height: Math.max(owner.height, fill.childrenRect.height)
        Owner {
            id: owner
            x: Theme.spacingSmall / 3
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            id: fill
            anchors.left: owner.right
            anchors.leftMargin: Theme.spacingSmall
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingSmall
            anchors.verticalCenter: parent.verticalCenter
            height: childrenRect.height
        }
    }

    Component {
        id: sameDay
        OwnerRow {
            Column {
                width: parent.width
                Ends { width: parent.width; start: root.model.title; end: root.model.location }
                Ends { width: parent.width; start: root.model.times; end: root.model.description }
            }
        }
    }

    Component {
        id: multiDay
        OwnerRow {
            Column {
                width: parent.width
                TextUpdater {
                    width: Math.min(implicitWidth, parent.width)
                    height: implicitHeight
                    model: root.model.title
                    color: root.textColor
                }
                TextUpdater {
                    width: Math.min(implicitWidth, parent.width)
                    height: implicitHeight
                    model: root.model.times
                    color: root.textColor
                }
            }
        }
    }

    Component {
        id: holiday
        Item {
            height: holidayText.implicitHeight + Theme.spacingSmall
            Text {
                id: holidayText
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingSmall
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: root.model.holidayTitle
                textFormat: Text.PlainText
                color: "white"
                font.family: "Roboto"
                font.pixelSize: Theme.bodyMedium
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
            }
        }
    }

    Component {
        id: birthday
        OwnerRow {
            Item {
                width: parent.width
                height: Math.max(leftCake.height, texts.height)
                CakeFader {
                    id: leftCake
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    model: root.model.leftCake
                }
                Column {
                    id: texts
                    anchors.left: leftCake.right
                    anchors.right: rightCake.left
                    anchors.verticalCenter: parent.verticalCenter
                    TextUpdater {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, parent.width)
                        height: implicitHeight
                        model: root.model.title
                        color: root.textColor
                    }
                    TextUpdater {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, parent.width)
                        height: implicitHeight
                        model: root.model.age
                        color: root.textColor
                    }
                }
                CakeFader {
                    id: rightCake
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    model: root.model.rightCake
                }
            }
        }
    }
}
