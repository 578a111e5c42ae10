import QtQuick
import Nestbay

// Black bar: for now the link's status dot at its left.
Rectangle {
    id: root
    property QtObject model
    readonly property real outerMargin: 8

    color: "black"
    implicitHeight: row.implicitHeight + 2 * outerMargin

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: root.outerMargin
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingSmall / 2

        Rectangle {
            readonly property QtObject icon: root.model ? root.model.statusIcon : null
            width: icon ? icon.radius * 2 : 0
            height: width
            radius: width / 2
            color: icon ? icon.color : "transparent"
        }
    }
}
