import QtQuick
import QtQuick.Layouts
import Nestbay

// A weather tile's body: the place, the temperature with description, sunrise and sunset and the
// round picture, then low and high beside the scrolling long description.
Item {
    id: root
    required property ContentWeatherModel model
    readonly property color textColor: model.holder.textColor
    readonly property real small: Theme.spacingSmall
    readonly property real large: Theme.spacingLarge

    ViewLink { model: root.model }

    opacity: model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model.fadeDuration } }

    // Inline components do not see this file's ids: the colour is set where each is used.
    component WeatherText: Text {
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    component Symbol: Text {
        font.family: "Material Icons"
    }

    WeatherText {
        objectName: "enterCity"
        color: root.textColor
        visible: !root.model.hasCity
        anchors.top: parent.top
        anchors.topMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Please Enter A City"
    }

    Flickable {
        id: scroller
        objectName: "weatherBody"
        anchors.fill: parent
        visible: root.model.hasCity
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: scroller.width

            WeatherText {
                objectName: "address"
                color: root.textColor
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.model.address
            }

            RowLayout {
                width: parent.width
                spacing: root.small
                Item { Layout.preferredWidth: 0 }
                WeatherText {
                    objectName: "temperature"
                    color: root.textColor
                    font.pixelSize: 2 * root.large
                    elide: Text.ElideNone
                    text: root.model.temperature
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    WeatherText {
                        objectName: "shortDesc"
                        color: root.textColor
                        Layout.fillWidth: true
                        text: root.model.shortDesc
                    }
                    // Sunrise at the left, sunset at the right; in a tile too narrow for both on one
                    // line the sunset goes under the sunrise, so the picture keeps its place.
                    Item {
                        id: sunTimes
                        readonly property bool oneLine: sunriseRow.width + root.small + sunsetRow.width <= width
                        Layout.fillWidth: true
                        Layout.minimumWidth: Math.max(sunriseRow.width, sunsetRow.width)
                        implicitWidth: sunriseRow.width + root.small + sunsetRow.width
                        implicitHeight: oneLine ? Math.max(sunriseRow.height, sunsetRow.height)
                                                : sunriseRow.height + sunsetRow.height
                        Row {
                            id: sunriseRow
                            spacing: 5
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                color: root.textColor
                                font.pixelSize: 1.25 * root.large
                                text: "\ue430"  // wb_sunny
                            }
                            WeatherText {
                                anchors.verticalCenter: parent.verticalCenter
                                color: root.textColor
                                objectName: "sunrise"
                                text: root.model.sunriseTime
                            }
                        }
                        Row {
                            id: sunsetRow
                            x: sunTimes.oneLine ? sunTimes.width - width : 0
                            y: sunTimes.oneLine ? 0 : sunriseRow.height
                            spacing: 5
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                color: root.textColor
                                font.pixelSize: 1.25 * root.large
                                text: "\ue51c"  // dark_mode
                            }
                            WeatherText {
                                anchors.verticalCenter: parent.verticalCenter
                                color: root.textColor
                                objectName: "sunset"
                                text: root.model.sunsetTime
                            }
                        }
                    }
                }
                CircleImage {
                    objectName: "weatherPicture"
                    visible: root.model.icon !== ""
                    Layout.preferredWidth: 3 * root.large
                    Layout.preferredHeight: 3 * root.large
                    source: root.model.iconUrl
                    color: Theme.overlayColor
                }
                Item { Layout.preferredWidth: 0 }
            }

            RowLayout {
                width: parent.width
                spacing: root.small
                Item { Layout.preferredWidth: 0 }
                Column {
                    WeatherText { color: root.textColor; objectName: "lowLine"; text: root.model.lowLine }
                    WeatherText { color: root.textColor; objectName: "highLine"; text: root.model.highLine }
                }
                Marquee {
                    objectName: "longDesc"
                    visible: root.model.longDesc !== ""
                    Layout.fillWidth: true
                    Layout.maximumHeight: 2 * Theme.spacingNormal
                    text: root.model.longDesc
                    color: root.textColor
                }
                Item { Layout.preferredWidth: 0 }
            }
        }
    }
}
