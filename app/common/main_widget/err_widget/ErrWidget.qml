import QtQuick
import Nestbay

Item {
    id: root
    required property ErrWidgetModel model

    Column {
        anchors.centerIn: parent
        Repeater {
            model: ["The Nestbay Board has encountered an error.", "", "Please restart the app."]
            Text {
                required property string modelData
                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData.length > 0 ? modelData : " "  // the empty line keeps its height
                color: Theme.textColor
                font.family: "Roboto"
                font.pixelSize: Theme.bodyMedium
            }
        }
    }
}
