import QtQuick
import QtQuick.Shapes
import Nestbay

// The update's own overlay content: black at 54 % with the progress centred on it: a turning arc
// until the first file moves, then the progress lines, or "Error!".
Item {
    id: root
    // The updater may go before the overlay drops this view.
    required property UpdateProgressModel model

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.54
    }

    Item {
        id: indicator
        anchors.centerIn: parent
        width: Theme.headlineMedium * 2
        height: width
        visible: root.model !== null && root.model.showsIndicator

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: Theme.primaryColor
                strokeWidth: 4
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: indicator.width / 2
                    centerY: indicator.height / 2
                    radiusX: indicator.width / 2 - 4
                    radiusY: indicator.height / 2 - 4
                    startAngle: 0
                    sweepAngle: 270
                }
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1500
            loops: Animation.Infinite
            running: indicator.visible
        }
    }

    Text {
        anchors.centerIn: parent
        visible: root.model !== null && root.model.showsError
        text: "Error!"
        color: Theme.textColor
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
    }

    // Many files make more lines than the page holds: the newest stay in sight.
    Item {
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        clip: true
        visible: root.model !== null && !root.model.showsIndicator && !root.model.showsError

        Column {
            id: lines
            width: parent.width
            y: height <= parent.height ? (parent.height - height) / 2 : parent.height - height
            Repeater {
                model: root.model !== null ? root.model.entries : []
                Text {
                    required property string modelData
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideMiddle
                    text: modelData
                    color: Theme.textColor
                    font.family: "Roboto"
                    font.pixelSize: Theme.bodyMedium
                }
            }
        }
    }
}
