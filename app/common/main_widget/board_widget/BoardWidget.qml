import QtQuick
import Nestbay

// The board: its background colour and the tiles in drawing order, dimmed at night by a veil.
// Nothing is drawn outside the board area.
Item {
    id: board
    property QtObject model

    clip: true

    function draw() { if (model) model.layout(width, height) }
    onWidthChanged: draw()
    onHeightChanged: draw()
    Component.onCompleted: {
        if (model) model.attached = true
        draw()
    }
    Component.onDestruction: if (model) model.attached = false

    Rectangle {
        anchors.fill: parent
        color: board.model ? board.model.backgroundColor : "transparent"
        Behavior on color { ColorAnimation { duration: 1000 } }
    }

    Repeater {
        model: board.model ? board.model.tiles : null
        delegate: WidgetContainer {
            required property QtObject tile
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
        opacity: 1 - Board.opacity
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 1000 } }
    }
}
