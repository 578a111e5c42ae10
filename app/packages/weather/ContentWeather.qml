import QtQuick
import QtQuick.Layouts
import Nestbay

// A weather tile's body: the place, the temperature with description, sunrise and sunset and the
// round picture, then low and high beside the scrolling long description.
Item {
    id: root
    property QtObject model
    readonly property color textColor: model ? model.holder.textColor : Theme.textColor
    readonly property real small: Theme.spacingSmall
    readonly property real large: Theme.spacingLarge

    ViewLink { model: root.model }

    opacity: model && model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model ? root.model.fadeDuration : 750 } }

    component WeatherText: Text {
        color: root.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    component Symbol: Text {
        color: root.textColor
        font.family: "Material Icons"
        font.pixelSize: 1.25 * root.large
    }

    WeatherText {
        objectName: "enterCity"
        visible: root.model ? !root.model.hasCity : false
        anchors.top: parent.top
        anchors.topMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Please Enter A City"
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: root.model ? root.model.hasCity : false
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: scroller.width

            WeatherText {
                objectName: "address"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.model ? root.model.address : ""
            }

            RowLayout {
                width: parent.width
                spacing: root.small
                Item { Layout.preferredWidth: 0 }
                WeatherText {
                    objectName: "temperature"
                    font.pixelSize: 2 * root.large
                    elide: Text.ElideNone
                    text: root.model ? root.model.temperature : ""
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    WeatherText {
                        objectName: "shortDesc"
                        Layout.fillWidth: true
                        text: root.model ? root.model.shortDesc : ""
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Symbol { text: "\ue430" }  // wb_sunny
                        WeatherText { objectName: "sunrise"; text: root.model ? root.model.sunriseTime : "" }
                        Item { Layout.fillWidth: true }
                        Symbol { text: "\ue51c" }  // dark_mode
                        WeatherText { objectName: "sunset"; text: root.model ? root.model.sunsetTime : "" }
                    }
                }
                CircleImage {
                    objectName: "weatherPicture"
                    visible: root.model ? root.model.icon !== "" : false
                    Layout.preferredWidth: 3 * root.large
                    Layout.preferredHeight: 3 * root.large
                    source: root.model ? root.model.iconUrl : ""
                    color: Theme.overlayColor
                }
                Item { Layout.preferredWidth: 0 }
            }

            RowLayout {
                width: parent.width
                spacing: root.small
                Item { Layout.preferredWidth: 0 }
                Column {
                    WeatherText { objectName: "lowLine"; text: root.model ? root.model.lowLine : "" }
                    WeatherText { objectName: "highLine"; text: root.model ? root.model.highLine : "" }
                }
                Marquee {
                    objectName: "longDesc"
                    visible: root.model ? root.model.longDesc !== "" : false
                    Layout.fillWidth: true
                    Layout.maximumHeight: 2 * Theme.spacingNormal
                    text: root.model ? root.model.longDesc : ""
                    color: root.textColor
                }
                Item { Layout.preferredWidth: 0 }
            }
        }
    }
}
