import QtQuick
import Nestbay

// Grey backdrop at 80 % with the spinner and the progress text, or a caller's own content.
Item {
    id: root
    required property LoadingOverlayModel model

    visible: model.shown

    MouseArea { anchors.fill: parent }  // the page under it takes no taps while loading

    Rectangle {
        anchors.fill: parent
        color: Theme.overlayColor
        opacity: 0.8
        visible: !root.model.content
    }

    Column {
        anchors.centerIn: parent
        visible: !root.model.content
        spacing: Theme.spacingSmall

        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            running: root.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: root.model.text
            color: Theme.primaryColor
            font.family: "Roboto"
            font.pixelSize: Theme.bodyMedium
        }
    }

    // A caller's own content names its view; the view gets the content as its model.
    Loader {
        anchors.fill: parent
        readonly property ViewedModel content: root.model.content
        onContentChanged: content ? setSource(content.viewSource, { model: content }) : (source = "")
    }
}
