import QtQuick
import Nestbay

// One line of text that fades with the model's visible flag and shrinks to fit, never grows.
Item {
    id: root
    property QtObject model
    property alias font: label.font
    property alias color: label.color

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    opacity: model && model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model ? root.model.fadeDuration : 500 } }

    // The model learns when a view shows it, also when an owner hands over another model later.
    QtObject {
        id: held
        property QtObject model: null
        function follow() {
            if (model === root.model) return
            if (model) model.attached = false
            model = root.model
            if (model) model.attached = true
        }
    }
    onModelChanged: held.follow()
    Component.onCompleted: held.follow()
    Component.onDestruction: if (held.model) held.model.attached = false

    Text {
        id: label
        objectName: "textUpdaterLabel"
        anchors.centerIn: parent
        text: root.model ? root.model.shownText : ""
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
        color: Theme.textColor
        scale: implicitWidth > root.width ? root.width / implicitWidth : 1
    }
}
