import QtQuick
import Nestbay

// The black bar above the main area. Left: status dot, update notice, colour and night icons,
// title. Centre: logo, header, logo. Right: the clock. Hidden items keep their place and fade, so
// the bar never changes height; the header's two lines decide it.
Rectangle {
    id: root
    required property TitleBarModel model
    objectName: "titleBar"
    readonly property real outerMargin: 8
    readonly property real innerMargin: 8
    readonly property int fade: model.fadeDuration
    // The logos are as tall as the header, so they never make the bar taller.
    readonly property real logoSize: header.implicitHeight

    // On a narrow panel the centre keeps its room; the name gives way first (elided, down to a few
    // characters), then the clock (elided at its start, so the time of day stays).
    readonly property real sidesRoom: width - 2 * (outerMargin + innerMargin) - centre.implicitWidth - 2 * Theme.spacingSmall
    readonly property real leftFixedWidth: linkState.width + Theme.spacingSmall / 2 + notice.implicitWidth
                                           + colorIconBox.width + nightIconBox.width
    readonly property real rightFixedWidth: Theme.spacingSmall / 2
    readonly property real titleRoom: Math.max(Math.min(title.implicitWidth, title.font.pixelSize * 3),
                                               Math.min(title.implicitWidth,
                                                        sidesRoom - leftFixedWidth - rightFixedWidth - clock.implicitWidth))
    readonly property real clockRoom: Math.max(0, Math.min(clock.implicitWidth,
                                                           sidesRoom - leftFixedWidth - rightFixedWidth - titleRoom))

    color: "black"
    implicitHeight: Math.max(header.implicitHeight, Theme.labelMedium * 2) + 2 * outerMargin

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.opacity; duration: root.fade }

    // The model learns when this view shows it, also when the page hands over a new bar.
    ViewLink { model: root.model }

    // Inline components do not see this file's ids: what they need comes in as properties.
    component Fading: Item {
        id: fading
        property bool shown
        property int fadeDuration: 1000
        opacity: shownGlide.value
        Glide { id: shownGlide; to: fading.shown ? 1 : 0; duration: fading.fadeDuration }
    }

    // Icons from the Material Icons font by code point. The font has only the filled forms; these
    // are the nearest to the outlined change_circle and nightlight.
    component Icon: Text {
        width: Theme.labelMedium * 2
        height: width
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: "Material Icons"
        font.pixelSize: width
        color: "white"
    }

    component Logo: Fading {
        id: logo
        property alias source: picture.source
        property real turns
        property int spinDuration: 2000
        signal doubleTapped()
        CircleImage {
            id: picture
            objectName: "logoImage"
            anchors.fill: parent
            rotation: logo.turns * 360
            Behavior on rotation { NumberAnimation { duration: logo.spinDuration; easing.type: Easing.InOutQuad } }
        }
        MouseArea {
            anchors.fill: parent
            onDoubleClicked: logo.doubleTapped()
        }
    }

    Row {
        id: left
        anchors.left: parent.left
        anchors.leftMargin: root.outerMargin + root.innerMargin
        anchors.verticalCenter: parent.verticalCenter

        // The link's state: its coloured dot, or, while the board is drawn from stored answers,
        // since when it has been offline.
        Item {
            id: linkState
            anchors.verticalCenter: parent.verticalCenter
            width: offlineMark.visible ? offlineMark.implicitWidth : statusDot.width
            height: Math.max(statusDot.height, offlineMark.implicitHeight)

            Rectangle {
                id: statusDot
                objectName: "statusDot"
                readonly property StatusIconModel icon: root.model.statusIcon
                anchors.verticalCenter: parent.verticalCenter
                visible: !offlineMark.visible
                width: icon.radius * 2
                height: width
                radius: width / 2
                color: icon.color
            }
            Row {
                id: offlineMark
                objectName: "offlineMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.offlineText !== ""
                spacing: Theme.spacingSmall / 2
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.labelMedium * 1.5
                    color: root.model.titleColor
                    text: "\ue2c1"  // cloud_off
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.offlineText
                    font.family: "Roboto"
                    font.pixelSize: Theme.bodyMedium
                    color: root.model.titleColor
                }
            }
        }
        Item { width: Theme.spacingSmall / 2; height: 1 }
        Text {
            id: notice
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.updateNotice
            font.family: "Roboto"
            font.pixelSize: Theme.bodyMedium
            color: "white"
        }
        Fading {
            id: colorIconBox
            anchors.verticalCenter: parent.verticalCenter
            shown: root.model.colorIconShown
            fadeDuration: root.fade
            width: colorIcon.width
            height: colorIcon.height
            Icon { id: colorIcon; objectName: "colorIcon"; text: "\ue2e7" }  // change_circle
        }
        Fading {
            id: nightIconBox
            anchors.verticalCenter: parent.verticalCenter
            shown: root.model.nightIconShown
            fadeDuration: root.fade
            width: nightIcon.width
            height: nightIcon.height
            Icon { id: nightIcon; objectName: "nightIcon"; text: "\uf03d" }  // nightlight
        }
        Fading {
            anchors.verticalCenter: parent.verticalCenter
            shown: root.model.titleShown
            fadeDuration: root.fade
            width: root.titleRoom
            height: title.implicitHeight
            Text {
                id: title
                objectName: "title"
                width: root.titleRoom
                text: root.model.titleText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // Roboto's digits are all one width, so numbers in the name do not jitter; Qt 6.4
                // has no way to ask a font for its tabular figures.
                font.family: "Roboto"
                font.pixelSize: Math.round(root.model.titleFontSize)
                color: root.model.titleColor
            }
        }
    }

    Row {
        id: right
        anchors.right: parent.right
        anchors.rightMargin: root.outerMargin + root.innerMargin
        anchors.verticalCenter: parent.verticalCenter

        Fading {
            anchors.verticalCenter: parent.verticalCenter
            shown: root.model.clockShown
            fadeDuration: root.fade
            width: root.clockRoom
            height: clock.implicitHeight
            Clock {
                id: clock
                width: root.clockRoom
                elide: Text.ElideLeft
                model: root.model.clock
                fontSize: root.model.titleFontSize
                color: root.model.titleColor
                fade: root.fade
            }
        }
        Item { width: Theme.spacingSmall / 2; height: 1 }
    }

    // Centred in the width the two sides leave.
    Item {
        anchors.left: left.right
        anchors.right: right.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Row {
            id: centre
            anchors.centerIn: parent
            spacing: Theme.spacingSmall

            Logo {
                objectName: "logo1"
                anchors.verticalCenter: parent.verticalCenter
                shown: root.model.icon1Shown
                fadeDuration: root.fade
                width: root.logoSize
                height: root.logoSize
                source: root.model.logoSource
                turns: root.model.icon1Turns
                spinDuration: root.model.spinDuration
                onDoubleTapped: if (root.model) root.model.icon1DoubleTapped()
            }
            Fading {
                anchors.verticalCenter: parent.verticalCenter
                shown: root.model.headerShown
                fadeDuration: root.fade
                width: header.implicitWidth
                height: header.implicitHeight
                Column {
                    id: header
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.model.headerText
                        font.family: "Roboto"
                        font.pixelSize: Theme.headlineSmall
                        font.italic: true
                        font.underline: true
                        color: "white"
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.model.webAddress
                        font.family: "Roboto"
                        font.pixelSize: Theme.labelMedium
                        font.italic: true
                        font.underline: true
                        color: "white"
                    }
                }
            }
            Logo {
                objectName: "logo2"
                anchors.verticalCenter: parent.verticalCenter
                shown: root.model.icon2Shown
                fadeDuration: root.fade
                width: root.logoSize
                height: root.logoSize
                source: root.model.logoSource
                turns: root.model.icon2Turns
                spinDuration: root.model.spinDuration
                onDoubleTapped: if (root.model) root.model.icon2DoubleTapped()
            }
        }
    }
}
