import QtQuick
import Nestbay

// The page: black background, title bar above the main area, the loading overlay above all.
Rectangle {
    id: root
    property QtObject page

    color: "black"

    function drawPage() { if (page) page.draw() }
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
            model: root.page ? root.page.titleBar : null
        }

        MainWidget {
            width: parent.width
            height: parent.height - titleBar.height
            model: root.page ? root.page.mainWidget : null
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        model: root.page ? root.page.overlay : null
    }
}
