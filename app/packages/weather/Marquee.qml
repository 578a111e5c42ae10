import QtQuick
import Nestbay

// One line that scrolls sideways when it is wider than its space. The text is drawn once into a
// cached layer and the scene graph only moves that picture: no text layout and no script per frame.
Item {
    id: marquee
    property string text
    property color color: Theme.textColor
    property real pixelSize: Theme.bodyMedium
    // Logical pixels per second, and the blank between the end of the text and its next start.
    property real speed: 40
    property real gap: 60
    readonly property bool scrolls: label.implicitWidth > width

    implicitHeight: label.implicitHeight
    clip: true

    Item {
        id: strip
        objectName: "marqueeStrip"
        height: label.implicitHeight
        width: marquee.scrolls ? 2 * label.implicitWidth + marquee.gap : label.implicitWidth
        layer.enabled: marquee.scrolls
        layer.smooth: false

        Text {
            id: label
            text: marquee.text
            color: marquee.color
            font.family: "Roboto"
            font.pixelSize: marquee.pixelSize
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
        }
        Text {
            x: label.implicitWidth + marquee.gap
            visible: marquee.scrolls
            text: marquee.text
            color: marquee.color
            font: label.font
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
        }

        NumberAnimation on x {
            id: scroll
            from: 0
            to: -(label.implicitWidth + marquee.gap)
            duration: Math.max(1, 1000 * (label.implicitWidth + marquee.gap) / marquee.speed)
            loops: Animation.Infinite
            running: marquee.scrolls && marquee.visible && marquee.opacity > 0
        }
    }
}
