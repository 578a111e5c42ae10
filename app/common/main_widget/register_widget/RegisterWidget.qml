import QtQuick
import Nestbay

Item {
    property QtObject model

    Text {
        anchors.centerIn: parent
        text: "Registration screen"
        color: Theme.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.headlineSmall
    }
}
