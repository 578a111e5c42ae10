import QtQuick
import Nestbay

// The main area: the current screen, faded by the model's visible flag.
Item {
    id: root
    required property MainWidgetModel model

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.visible ? 1 : 0; duration: root.model.fadeDuration }

    ViewLink { model: root.model }

    Loader {
        anchors.fill: parent
        readonly property ScreenModel screen: root.model.screen
        // The screen model goes in as an initial property, so the view has it when it completes.
        function load() { screen ? setSource(screen.viewSource, { model: screen }) : (source = "") }
        onScreenChanged: load()
        Component.onCompleted: load()
    }
}
