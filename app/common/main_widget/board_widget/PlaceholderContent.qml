import QtQuick
import Nestbay

// The body of a tile whose type the display does not know.
Item {
    property QtObject model

    Text {
        anchors.centerIn: parent
        text: "Content"
        color: model && model.holder ? model.holder.textColor : Theme.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
    }
}
