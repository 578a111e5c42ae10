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

    // Against burn-in the page wanders a few pixels over the hours, in single steps.
    PixelShift { id: shift }

    Column {
        objectName: "shiftedPage"
        x: shift.x
        y: shift.y
        width: parent.width
        height: parent.height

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

    // The overlay shows for moments only and stays in place, so it covers the page to its edges.
    LoadingOverlay {
        anchors.fill: parent
        model: root.page.overlay
    }
}
