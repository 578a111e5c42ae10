import QtQuick
import Nestbay

// The clock's text in the title's style; a change of style eases over the fade.
Text {
    id: root
    required property ClockModel model
    property real fontSize: 16
    property int fade: 1000

    objectName: "clock"
    // The second turns with the next beat when something moves on it: one frame for both.
    text: onBeat.text
    BeatText { id: onBeat; source: root.model.text }
    textFormat: Text.PlainText
    // Roboto's digits are all one width, so the seconds do not make the text jitter; Qt 6.4 has no
    // way to ask a font for its tabular figures.
    font.family: "Roboto"
    font.pixelSize: Math.round(sizeGlide.value)
    Glide { id: sizeGlide; to: root.fontSize; duration: root.fade }

    // The model learns when this view shows it, also when the bar hands over a new clock.
    ViewLink { model: root.model }
}
