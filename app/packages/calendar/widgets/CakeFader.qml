import QtQuick
import Nestbay

// The cake beside a birthday, fading in and out as its model steps it while it is shown.
Text {
    id: root
    required property CakeFaderModel model

    ViewLink { model: root.model }
    width: 2 * Theme.spacingNormal
    height: width
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // The font has only the filled cake; the nearest to the outlined one.
    text: "\ue7e9"
    font.family: "Material Icons"
    font.pixelSize: width
    color: model.color
    // Stepped by the model: no animation keeps the scene redrawing at every frame.
    opacity: model.opacity
    // Drawn once into a picture that each step only blends: redrawing the glyph at every step goes
    // through the painter's slow path for text under a clip of several rectangles.
    layer.enabled: true
}
