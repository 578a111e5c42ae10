import QtQuick
import Nestbay

// The main area: the current screen, faded by the model's visible flag.
Item {
    id: root
    property QtObject model

    opacity: model && model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model ? root.model.fadeDuration : 750 } }

    Component.onCompleted: if (model) model.attached = true
    Component.onDestruction: if (model) model.attached = false

    Loader {
        anchors.fill: parent
        readonly property QtObject screen: root.model ? root.model.screen : null
        source: {
            if (!screen) return ""
            switch (screen.kind) {
            case "error": return "ErrWidget.qml"
            case "board": return "BoardWidget.qml"
            case "register": return "RegisterWidget.qml"
            }
            return ""
        }
        onLoaded: item.model = Qt.binding(() => screen)
    }
}
