import QtQuick
import Nestbay

// One whiteboard: its owner's picture and name above the drawing box. The box is the widget's
// width and 0.85 of its height, held to the room the tile leaves; the whole drawing is stretched
// over the inside of the box, so none of it is hidden at any tile size.
Item {
    id: root
    required property ContentWhiteboardModel model
    objectName: "whiteboardContent"

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.shown ? 1 : 0; duration: root.model.fadeDuration }

    ViewLink { model: root.model }

    Text {
        anchors.centerIn: parent
        width: parent.width
        visible: root.model.loading
        horizontalAlignment: Text.AlignHCenter
        text: "Loading"
        color: root.model.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
    }

    Text {
        anchors.centerIn: parent
        width: parent.width
        visible: !root.model.loading && root.model.error
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "There was a an error, retrying in 10 seconds."
        color: root.model.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
    }

    Flickable {
        anchors.fill: parent
        visible: !root.model.loading && !root.model.error
        contentWidth: width
        contentHeight: column.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width

            Row {
                id: owner
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.spacingLarge

                // The owner's picture; a plain circle until it has loaded.
                CircleImage {
                    objectName: "ownerPicture"
                    width: 2 * Theme.spacingLarge
                    height: width
                    color: Theme.overlayColor
                    source: root.model.pictureUrl
                    anchors.verticalCenter: parent.verticalCenter
                }

                Text {
                    objectName: "ownerName"
                    anchors.verticalCenter: parent.verticalCenter
                    // A long name is cut, so the row stays within the tile.
                    width: Math.min(implicitWidth, Math.max(0, column.width - 3 * Theme.spacingLarge - 2 * Theme.spacingSmall))
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: root.model.userName
                    color: root.model.textColor
                    font.family: "Roboto"
                    font.pixelSize: Theme.bodyMedium
                }
            }

            Item {
                id: box
                objectName: "drawingBox"
                readonly property real cellsWide: root.model.cellsWide
                readonly property real cellsHigh: root.model.cellsHigh
                // The widget's width by 0.85 of its height, in whole pixels so that the border
                // falls on pixels, and held to the room the tile leaves its content (the tile's
                // frame and heading take some of the widget), so that the box and its border stay
                // inside the tile.
                width: Math.min(Board.columnWidth * cellsWide, Math.floor(root.width))
                height: Math.max(0, Math.min(Math.floor(Board.rowHeight * cellsHigh * 0.85),
                                             Math.floor(root.height - owner.height)))

                Rectangle {
                    anchors.fill: parent
                    color: Qt.rgba(1, 1, 1, 230 / 255)
                    border.width: 1
                    border.color: "#DD000000"
                }

                // The drawing's 450 x 600 units stretched over the box within its border.
                FingerCanvas {
                    objectName: "drawing"
                    anchors.fill: parent
                    anchors.margins: 1
                    content: root.model
                    cellWidth: width
                    cellHeight: height
                    cellsWide: 1
                    cellsHigh: 1
                }
            }
        }
    }
}
