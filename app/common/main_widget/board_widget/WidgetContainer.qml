import QtQuick
import Nestbay

// One tile: frame, white underlay, coloured body with the heading and the content. It fades and
// recolours on the beat; a move or resize is a full-rate animation, as steps of a whole tile
// would jump tens of pixels at a time (moves come only from an edit, never while the board idles).
// The model decides when and where.
Item {
    id: tile
    required property WidgetContainerModel model
    readonly property real radius: Board.columnWidth / 10

    x: model.left
    y: model.top
    width: model.width
    height: model.height
    opacity: fadeGlide.value
    clip: true

    Behavior on x { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on y { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on width { NumberAnimation { duration: tile.model.moveDuration } }
    Behavior on height { NumberAnimation { duration: tile.model.moveDuration } }
    Glide { id: fadeGlide; to: tile.model.visible ? 1 : 0; duration: tile.model.fadeDuration }
    // While it fades, the tile is drawn as one picture, so its underlay and frame do not show
    // through its fill; at rest it needs no layer and costs nothing.
    layer.enabled: opacity > 0 && opacity < 1

    Component.onCompleted: model.setUpView()

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.margins: 5
        radius: tile.radius
        color: frameGlide.value
        ColorGlide { id: frameGlide; to: tile.model.frameColor; duration: 750 }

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
                color: fillGlide.value
                ColorGlide { id: fillGlide; to: tile.model.fillColor; duration: 1500 }

                Text {
                    id: heading
                    anchors.top: parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: tile.model.heading
                    color: headingColorGlide.value
                    font.family: "Roboto"
                    font.pixelSize: Math.max(1, Math.round(headingSizeGlide.value))
                    ColorGlide { id: headingColorGlide; to: tile.model.headingColor; duration: 1000 }
                    Glide { id: headingSizeGlide; to: tile.model.headingSize; duration: 1000 }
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
