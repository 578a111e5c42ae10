import QtQuick
import Nestbay

// Five spinning lines in the primary colour; one turn every 3 s. The rotation runs in the scene
// graph, and only while the spinner is shown.
Item {
    id: root
    property bool running: true
    readonly property real size: Theme.headlineMedium * 2

    width: size
    height: size

    Item {
        id: lines
        anchors.fill: parent
        Repeater {
            model: 5
            Rectangle {
                required property int index
                x: (parent.width - width) / 2
                y: 0
                width: 2
                height: parent.height
                color: Theme.primaryColor
                antialiasing: true
                transformOrigin: Item.Center
                rotation: index * 36
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 3000
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
