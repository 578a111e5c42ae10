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

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.visible ? 1 : 0; duration: root.model.fadeDuration }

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

    // A symbol and a time beside it; left out when there is no time. Cut at the right end when
    // its room is narrower than it.
    component SunTime: Item {
        id: sun
        property string time
        property string glyph
        property string labelName
        property color tint
        property real glyphSize
        visible: time !== ""
        implicitWidth: glyphText.implicitWidth + 5 + label.implicitWidth
        implicitHeight: Math.max(glyphText.implicitHeight, label.implicitHeight)
        Symbol {
            id: glyphText
            anchors.verticalCenter: parent.verticalCenter
            color: sun.tint
            font.pixelSize: sun.glyphSize
            text: sun.glyph
        }
        WeatherText {
            id: label
            objectName: sun.labelName
            anchors.verticalCenter: parent.verticalCenter
            x: glyphText.implicitWidth + 5
            width: Math.max(0, sun.width - x)
            color: sun.tint
            text: sun.time
        }
    }

    WeatherText {
        objectName: "enterCity"
        color: root.textColor
        visible: !root.model.hasCity
        anchors.top: parent.top
        anchors.topMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width)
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

            // The temperature at the left, the round picture at the right, between them the short
            // description over sunrise and sunset. In a tile too narrow for the times beside the
            // temperature they go on a line of their own below, and where even the description
            // has no room there it goes below too: the picture keeps its place.
            Item {
                id: now
                readonly property real gap: root.small
                readonly property bool hasPicture: root.model.icon !== ""
                readonly property real pictureSize: 3 * root.large
                readonly property real pictureRoom: hasPicture ? pictureSize + gap : 0
                readonly property real middleX: gap + temperature.width + gap
                readonly property real middleWidth: Math.max(0, width - middleX - gap - pictureRoom)
                readonly property bool descBelow: middleWidth < 3 * root.large
                readonly property bool timesBelow: descBelow || middleWidth < sunTimes.narrowest
                readonly property real middleHeight: shortDesc.height + (timesBelow ? 0 : 2 + sunTimes.height)
                readonly property real topHeight: Math.max(temperature.height, descBelow ? 0 : middleHeight,
                                                           hasPicture ? pictureSize : 0)
                width: parent.width
                height: topHeight + (descBelow ? shortDesc.height : 0) + (timesBelow ? sunTimes.height : 0)

                WeatherText {
                    id: temperature
                    objectName: "temperature"
                    color: root.textColor
                    font.pixelSize: 2 * root.large
                    x: now.gap
                    y: (now.topHeight - height) / 2
                    width: Math.min(implicitWidth, Math.max(0, now.width - 2 * now.gap - now.pictureRoom))
                    text: root.model.temperature
                }
                WeatherText {
                    id: shortDesc
                    objectName: "shortDesc"
                    color: root.textColor
                    x: now.descBelow ? now.gap : now.middleX
                    y: now.descBelow ? now.topHeight : (now.topHeight - now.middleHeight) / 2
                    width: now.descBelow ? Math.max(0, now.width - 2 * now.gap) : now.middleWidth
                    text: root.model.shortDesc
                }
                // Sunrise at the left, sunset at the right; where both do not fit on one line the
                // sunset goes under the sunrise.
                Item {
                    id: sunTimes
                    readonly property real riseWidth: sunrise.visible ? sunrise.implicitWidth : 0
                    readonly property real setWidth: sunset.visible ? sunset.implicitWidth : 0
                    readonly property real narrowest: Math.max(riseWidth, setWidth)
                    readonly property bool oneLine: !sunrise.visible || !sunset.visible
                                                    || riseWidth + root.small + setWidth <= width
                    x: now.timesBelow ? now.gap : now.middleX
                    y: now.timesBelow ? now.topHeight + (now.descBelow ? shortDesc.height : 0)
                                      : shortDesc.y + shortDesc.height + 2
                    width: now.timesBelow ? Math.max(0, now.width - 2 * now.gap) : now.middleWidth
                    height: oneLine ? Math.max(sunrise.visible ? sunrise.height : 0, sunset.visible ? sunset.height : 0)
                                    : sunrise.height + sunset.height
                    SunTime {
                        id: sunrise
                        labelName: "sunrise"
                        width: Math.min(implicitWidth, sunTimes.width)
                        height: implicitHeight
                        tint: root.textColor
                        glyphSize: 1.25 * root.large
                        glyph: "\ue430"  // wb_sunny
                        time: root.model.sunriseTime
                    }
                    SunTime {
                        id: sunset
                        labelName: "sunset"
                        width: Math.min(implicitWidth, sunTimes.width)
                        height: implicitHeight
                        x: sunTimes.oneLine ? sunTimes.width - width : 0
                        y: sunTimes.oneLine ? 0 : sunrise.height
                        tint: root.textColor
                        glyphSize: 1.25 * root.large
                        glyph: "\ue51c"  // dark_mode
                        time: root.model.sunsetTime
                    }
                }
                CircleImage {
                    objectName: "weatherPicture"
                    visible: now.hasPicture
                    x: now.width - now.gap - width
                    y: (now.topHeight - height) / 2
                    width: now.pictureSize
                    height: now.pictureSize
                    source: root.model.iconUrl
                    color: Theme.overlayColor
                }
            }

            // Low and high in at most a third of the row, the scrolling line in the rest.
            RowLayout {
                id: range
                width: parent.width
                spacing: root.small
                Item { Layout.preferredWidth: 0 }
                Column {
                    readonly property real most: Math.max(0, range.width / 3 - range.spacing)
                    Layout.preferredWidth: Math.min(Math.max(lowLine.implicitWidth, highLine.implicitWidth), most)
                    Layout.maximumWidth: most
                    WeatherText { id: lowLine; color: root.textColor; objectName: "lowLine"; width: parent.width; text: root.model.lowLine }
                    WeatherText { id: highLine; color: root.textColor; objectName: "highLine"; width: parent.width; text: root.model.highLine }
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
