import QtQuick
import Nestbay

// One line of text that fades with the model's visible flag and shrinks to fit, never grows.
Item {
    id: root
    required property TextUpdaterModel model
    property alias font: label.font
    property alias color: label.color

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.visible ? 1 : 0; duration: root.model.fadeDuration }

    // The model learns when a view shows it, also when an owner hands over another model later.
    ViewLink { model: root.model }

    Text {
        id: label
        objectName: "textUpdaterLabel"
        anchors.centerIn: parent
        text: root.model.shownText
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: "Roboto"
        font.pixelSize: Theme.bodyMedium
        color: Theme.textColor
        scale: implicitWidth > root.width ? root.width / implicitWidth : 1
    }
}
