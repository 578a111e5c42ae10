import QtQuick
import Nestbay

// The board: its background colour and the tiles in drawing order, dimmed at night. Nothing is
// drawn outside the board area.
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

    Item {
        anchors.fill: parent
        opacity: Board.opacity
        Behavior on opacity { NumberAnimation { duration: 1000 } }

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
    }
}
