import QtQuick
import Nestbay

// One tile: frame, white underlay, coloured body with the heading and the content. It moves,
// resizes and recolours with animations; the model decides when and where.
Item {
    id: tile
    required property WidgetContainerModel model
    readonly property real radius: Board.columnWidth / 10

    x: model.left
    y: model.top
    width: model.width
    height: model.height
    opacity: model.visible ? 1 : 0
    clip: true

    Behavior on x { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on y { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on width { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on height { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on opacity { NumberAnimation { duration: tile.model.fadeDuration } }
    // While it fades, the tile is drawn as one picture, so its underlay and frame do not show
    // through its fill; at rest it needs no layer and costs nothing.
    layer.enabled: opacity > 0 && opacity < 1

    Component.onCompleted: model.setUpView()

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.margins: 5
        radius: tile.radius
        color: tile.model.frameColor
        Behavior on color { ColorAnimation { duration: 750 } }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            radius: tile.radius
            color: "white"

            Rectangle {
                id: body
                anchors.fill: parent
                anchors.bottomMargin: 5
                radius: tile.radius
                color: tile.model.fillColor
                Behavior on color { ColorAnimation { duration: 1500 } }

                Text {
                    id: heading
                    anchors.top: parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: tile.model.heading
                    color: tile.model.headingColor
                    font.family: "Roboto"
                    font.pixelSize: Math.max(1, tile.model.headingSize)
                    Behavior on color { ColorAnimation { duration: 1000 } }
                    Behavior on font.pixelSize { NumberAnimation { duration: 1000 } }
                }

                Loader {
                    anchors.top: heading.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    // The content exists from the view's set-up on.
                    readonly property ContentViewModel view: tile.model.content ? tile.model.content.view : null
                    onViewChanged: view ? setSource(view.viewSource, { model: view }) : (source = "")
                }
            }
        }
    }
}
