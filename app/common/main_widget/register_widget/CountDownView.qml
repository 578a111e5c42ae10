import QtQuick
import Nestbay

// Minutes above "Minutes", seconds above "Seconds", a ":" between them with 10 pixels each side.
Row {
    id: root
    property QtObject model

    Column {
        RegisterLine { text: root.model ? root.model.minutes : ""; pixelSize: Theme.headlineSmall }
        RegisterLine { text: "Minutes" }
    }
    Item { width: 10; height: 1 }
    RegisterLine { text: ":"; pixelSize: Theme.headlineSmall; anchors.horizontalCenter: undefined }
    Item { width: 10; height: 1 }
    Column {
        RegisterLine { text: root.model ? root.model.seconds : ""; pixelSize: Theme.headlineSmall }
        RegisterLine { text: "Seconds" }
    }
}
