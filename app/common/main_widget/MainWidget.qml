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
        id: loader
        anchors.fill: parent
        readonly property QtObject screen: root.model ? root.model.screen : null
        // The screen model goes in as an initial property, so the view has it when it completes.
        function load() {
            const files = { "error": "ErrWidget.qml", "board": "BoardWidget.qml", "register": "RegisterWidget.qml" }
            if (!screen || !files[screen.kind]) {
                source = ""
                return
            }
            setSource(files[screen.kind], { model: screen })
        }
        onScreenChanged: load()
        Component.onCompleted: load()
    }
}
