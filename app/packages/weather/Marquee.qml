import QtQuick
import Nestbay

// One line that scrolls sideways when it is wider than its space. The text is drawn once into a
// cached layer and the scene graph only moves that picture, in whole pixels on the beat
// (ScrollTicker): no text layout, no script and no full-rate frames while it scrolls.
Item {
    id: marquee
    property string text
    property color color: Theme.textColor
    property real pixelSize: Theme.bodyMedium
    // Logical pixels per second, and the blank between the end of the text and its next start.
    property int speed: 25
    property int gap: 60
    readonly property bool scrolls: label.implicitWidth > width
    // Where the second copy starts: a whole pixel, so the strip always sits on whole pixels.
    readonly property int round: Math.ceil(label.implicitWidth) + gap

    implicitHeight: label.implicitHeight
    clip: true

    ScrollTicker {
        id: ticker
        span: marquee.scrolls ? marquee.round : 0
        speed: marquee.speed
        running: marquee.scrolls && marquee.visible && marquee.opacity > 0
    }

    Item {
        id: strip
        objectName: "marqueeStrip"
        height: label.implicitHeight
        x: -ticker.offset
        width: marquee.scrolls ? marquee.round + label.implicitWidth : label.implicitWidth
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
            x: marquee.round
            visible: marquee.scrolls
            text: marquee.text
            color: marquee.color
            font: label.font
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
        }
    }
}
