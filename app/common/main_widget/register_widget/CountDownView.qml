import QtQuick
import Nestbay

// Minutes above "Minutes", seconds above "Seconds", a ":" between them with 10 pixels each side.
Row {
    id: root
    required property CountDownModel model

    Column {
        RegisterLine { text: root.model.minutes; pixelSize: Theme.headlineSmall }
        RegisterLine { text: "Minutes" }
    }
    Item { width: 10; height: 1 }
    RegisterLine { text: ":"; pixelSize: Theme.headlineSmall; anchors.horizontalCenter: undefined }
    Item { width: 10; height: 1 }
    Column {
        RegisterLine { text: root.model.seconds; pixelSize: Theme.headlineSmall }
        RegisterLine { text: "Seconds" }
    }
}
