import QtQuick
import Qt.labs.qmlmodels
import Nestbay

// The calendar's item delegates, one per form of the role "form": the event's box with the row of
// its form (same day, several days, holiday, birthday; an empty box otherwise). An item whose form
// changes gets its row made anew.
DelegateChooser {
    role: "form"
    DelegateChoice {
        roleValue: EventListItemModel.SameDay
        EventListItem { id: sameDayBox; SameDayRow { item: sameDayBox.item } }
    }
    DelegateChoice {
        roleValue: EventListItemModel.MultiDay
        EventListItem { id: multiDayBox; MultiDayRow { item: multiDayBox.item } }
    }
    DelegateChoice {
        roleValue: EventListItemModel.Holiday
        EventListItem { id: holidayBox; HolidayRow { item: holidayBox.item } }
    }
    DelegateChoice {
        roleValue: EventListItemModel.Birthday
        EventListItem { id: birthdayBox; BirthdayRow { item: birthdayBox.item } }
    }
    DelegateChoice { EventListItem {} }

    // The rows of the four forms, as wide as the box.

    component SameDayRow: OwnerRow {
        id: sameDay
        Column {
            width: parent.width
            Ends {
                width: parent.width
                start: sameDay.item.title
                end: sameDay.item.location
                textColor: sameDay.item.textColor
            }
            Ends {
                width: parent.width
                start: sameDay.item.times
                end: sameDay.item.description
                textColor: sameDay.item.textColor
            }
        }
    }

    component MultiDayRow: OwnerRow {
        id: multiDay
        Column {
            width: parent.width
            TextUpdater {
                width: Math.min(implicitWidth, parent.width)
                height: implicitHeight
                model: multiDay.item.title
                color: multiDay.item.textColor
            }
            TextUpdater {
                width: Math.min(implicitWidth, parent.width)
                height: implicitHeight
                model: multiDay.item.times
                color: multiDay.item.textColor
            }
        }
    }

    component HolidayRow: Item {
        id: holiday
        required property EventListItemModel item
        width: parent ? parent.width : 0
        height: holidayText.implicitHeight + Theme.spacingSmall
        Text {
            id: holidayText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacingSmall
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: holiday.item.holidayTitle
            textFormat: Text.PlainText
            color: "white"
            font.family: "Roboto"
            font.pixelSize: Theme.bodyMedium
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 6
        }
    }

    component BirthdayRow: OwnerRow {
        id: birthday
        Item {
            width: parent.width
            height: Math.max(leftCake.height, texts.height)
            CakeFader {
                id: leftCake
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                model: birthday.item.leftCake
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
                    model: birthday.item.title
                    color: birthday.item.textColor
                }
                TextUpdater {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, parent.width)
                    height: implicitHeight
                    model: birthday.item.age
                    color: birthday.item.textColor
                }
            }
            CakeFader {
                id: rightCake
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                model: birthday.item.rightCake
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
