import QtQuick
import Nestbay

// The page: black background, title bar above the main area, the loading overlay above all.
Rectangle {
    id: root
    required property MainPageModel page

    color: "black"

    function drawPage() { page.draw() }
    Component.onCompleted: drawPage()
    onWidthChanged: drawPage()
    onHeightChanged: drawPage()
    Connections {
        target: root.page
        function onRedrawRequested() { root.drawPage() }
    }

    Column {
        anchors.fill: parent

        TitleBar {
            id: titleBar
            width: parent.width
            height: implicitHeight
            model: root.page.titleBar
        }

        MainWidget {
            width: parent.width
            height: parent.height - titleBar.height
            model: root.page.mainWidget
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        model: root.page.overlay
    }
}
