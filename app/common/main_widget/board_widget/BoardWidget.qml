import QtQuick
import Nestbay

// The board: its background colour and the tiles in drawing order, dimmed at night by a veil.
// Nothing is drawn outside the board area.
Item {
    id: board
    required property BoardWidgetModel model

    clip: true

    // When the main area switches, the screen goes a moment before its view.
    function draw() { if (model) model.layout(width, height) }
    onWidthChanged: draw()
    onHeightChanged: draw()
    Component.onCompleted: draw()

    ViewLink { model: board.model }

    Rectangle {
        objectName: "boardBackground"
        anchors.fill: parent
        color: backgroundGlide.value
        ColorGlide { id: backgroundGlide; to: board.model.backgroundColor; duration: 1000 }
    }

    Repeater {
        model: board.model.tiles
        delegate: WidgetContainer {
            required property WidgetContainerModel tile
            model: tile
        }
    }

    // Dimming: over the page's black, a black veil at 1 - opacity is the board drawn at that
    // opacity as one picture. Opacity on the board's items would blend each through the ones
    // beneath (a tile's white underlay tints it pale), and a layer would redraw the whole board at
    // every change inside it.
    Rectangle {
        objectName: "nightVeil"
        anchors.fill: parent
        color: "black"
        opacity: 1 - dimGlide.value
        visible: opacity > 0
        Glide { id: dimGlide; to: Board.opacity; duration: 1000 }
    }
}
