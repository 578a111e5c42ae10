import QtQuick
import Nestbay

// The size animation every list item shares: the item's natural height times an eased progress
// that runs to 1 when the model opens it and back to 0 when it closes, the visible part centred.
Item {
    id: root
    required property ListItemModel model
    default property alias content: full.data
    readonly property real progress: openGlide.value

    Glide {
        id: openGlide
        to: root.model.open ? 1 : 0
        duration: root.model.animationDuration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
    }

    implicitHeight: full.childrenRect.height * progress
    clip: true

    Item {
        id: full
        width: root.width
        height: childrenRect.height
        y: (root.height - height) / 2
    }
}
