import QtQuick
import Nestbay

// An event in the form its model chose: same day, several days, holiday or birthday.
ListItemFrame {
    id: root
    required property EventListItemModel modelData
    model: modelData
    readonly property color textColor: modelData.textColor
    readonly property int form: modelData.form

    width: parent ? parent.width : 0

    Item {
        width: root.width
        height: box.height + Theme.spacingSmall / 2

        Rectangle {
            id: box
            x: Theme.spacingSmall / 2
            y: Theme.spacingSmall / 2
            width: parent.width - Theme.spacingSmall
            height: Math.max(body.height, Theme.spacingSmall) + Theme.spacingSmall
            radius: Theme.spacingSmall
            color: root.modelData.boxColor
            border.width: 1
            border.color: root.textColor
            Behavior on color { ColorAnimation { duration: 1000 } }
            Behavior on border.color { ColorAnimation { duration: 1000 } }

            // At most one row: the one of the item's form, made anew when the form changes. The rows
            // reach the item as their own `modelData`, not through this file's ids.
            Column {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter

                Repeater {
                    model: root.form === EventListItemModel.SameDay ? [root.modelData] : []
                    OwnerRow {
                        id: sameDay
                        required property EventListItemModel modelData
                        item: modelData
                        Column {
                            width: parent.width
                            Ends {
                                width: parent.width
                                start: sameDay.modelData.title
                                end: sameDay.modelData.location
                                textColor: sameDay.modelData.textColor
                            }
                            Ends {
                                width: parent.width
                                start: sameDay.modelData.times
                                end: sameDay.modelData.description
                                textColor: sameDay.modelData.textColor
                            }
                        }
                    }
                }

                Repeater {
                    model: root.form === EventListItemModel.MultiDay ? [root.modelData] : []
                    OwnerRow {
                        id: multiDay
                        required property EventListItemModel modelData
                        item: modelData
                        Column {
                            width: parent.width
                            TextUpdater {
                                width: Math.min(implicitWidth, parent.width)
                                height: implicitHeight
                                model: multiDay.modelData.title
                                color: multiDay.modelData.textColor
                            }
                            TextUpdater {
                                width: Math.min(implicitWidth, parent.width)
                                height: implicitHeight
                                model: multiDay.modelData.times
                                color: multiDay.modelData.textColor
                            }
                        }
                    }
                }

                Repeater {
                    model: root.form === EventListItemModel.Holiday ? [root.modelData] : []
                    Item {
                        id: holiday
                        required property EventListItemModel modelData
                        width: parent ? parent.width : 0
                        height: holidayText.implicitHeight + Theme.spacingSmall
                        Text {
                            id: holidayText
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.spacingSmall
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: holiday.modelData.holidayTitle
                            textFormat: Text.PlainText
                            color: "white"
                            font.family: "Roboto"
                            font.pixelSize: Theme.bodyMedium
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 6
                        }
                    }
                }

                Repeater {
                    model: root.form === EventListItemModel.Birthday ? [root.modelData] : []
                    OwnerRow {
                        id: birthday
                        required property EventListItemModel modelData
                        item: modelData
                        Item {
                            width: parent.width
                            height: Math.max(leftCake.height, texts.height)
                            CakeFader {
                                id: leftCake
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                model: birthday.modelData.leftCake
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
                                    model: birthday.modelData.title
                                    color: birthday.modelData.textColor
                                }
                                TextUpdater {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: Math.min(implicitWidth, parent.width)
                                    height: implicitHeight
                                    model: birthday.modelData.age
                                    color: birthday.modelData.textColor
                                }
                            }
                            CakeFader {
                                id: rightCake
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                model: birthday.modelData.rightCake
                            }
                        }
                    }
                }
            }
        }
    }

    // Inline components do not see this file's ids: what they show comes in as properties.

    // The owner's picture over the name; until the picture loads (or when it cannot) the plain circle.
    component Owner: Column {
        id: owner
        required property EventListItemModel item
        readonly property real pictureSize: 2 * Theme.spacingLarge
        CircleImage {
            objectName: "ownerPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: owner.pictureSize
            height: owner.pictureSize
            color: Theme.overlayColor
            source: owner.item.picture
        }
        TextUpdater {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 4 * owner.pictureSize)
            height: implicitHeight
            model: owner.item.ownerName
            color: owner.item.textColor
        }
    }

    // Two texts pushed to the two ends of a line, each scaled down when they do not both fit.
    component Ends: Item {
        id: ends
        required property TextUpdaterModel start
        required property TextUpdaterModel end
        required property color textColor
        height: Math.max(leftText.implicitHeight, rightText.implicitHeight)
        TextUpdater {
            id: leftText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // Leaves the right text a third of the line when both are long.
            width: Math.min(implicitWidth, ends.width - Math.min(rightText.implicitWidth, ends.width / 3) - Theme.spacingSmall)
            height: implicitHeight
            model: ends.start
            color: ends.textColor
        }
        TextUpdater {
            id: rightText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, ends.width - leftText.width - Theme.spacingSmall))
            height: implicitHeight
            model: ends.end
            color: ends.textColor
        }
    }

    // Strip, owner, strip, the lines, strip: the row of every form but the holiday's, as wide as
    // the box.
    component OwnerRow: Item {
        id: row
        required property EventListItemModel item
        default property alias lines: fill.data
        width: parent ? parent.width : 0
        height: Math.max(owner.height, fill.childrenRect.height)
        Owner {
            id: owner
            x: Theme.spacingSmall / 3
            anchors.verticalCenter: parent.verticalCenter
            item: row.item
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
}
