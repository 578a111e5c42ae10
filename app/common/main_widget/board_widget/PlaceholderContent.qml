import QtQuick
import Nestbay

// The body of a tile whose type the display does not know.
Item {
    id: root
    required property PlaceholderContentModel model

    ViewLink { model: root.model }

    Text {
        anchors.centerIn: parent
        text: "Content"
        color: root.model.holder.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
    }
}
