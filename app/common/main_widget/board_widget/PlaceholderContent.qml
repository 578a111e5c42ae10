import QtQuick
import Nestbay

// The body of a tile whose type the display does not know.
Item {
    id: root
    property QtObject model

    ViewLink { model: root.model }

    Text {
        anchors.centerIn: parent
        text: "Content"
        color: root.model ? root.model.holder.textColor : Theme.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
    }
}
