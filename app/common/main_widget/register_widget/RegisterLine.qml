import QtQuick
import Nestbay

// One centred line of the registration screen.
Text {
    property real pixelSize: Theme.bodyMedium
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    color: Theme.textColor
    font.family: "Roboto"
    font.pixelSize: pixelSize
    horizontalAlignment: Text.AlignHCenter
}
