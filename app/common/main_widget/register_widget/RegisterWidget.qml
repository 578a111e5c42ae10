import QtQuick
import Nestbay

// The registration screen: step 1, step 2 or the error text, faded in and out by the model.
Item {
    id: root
    property QtObject model
    readonly property QtObject step: model ? model.content : null

    opacity: model && model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model ? root.model.fadeDuration : 750 } }

    Loader {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingLarge, implicitWidth)
        sourceComponent: !root.step ? null
                         : root.step.kind === "step1" ? stepOne
                         : root.step.kind === "step2" ? stepTwo : failed
    }

    Component {
        id: stepOne
        Column {
            spacing: 0
            RegisterLine { text: "This board is unregistered."; pixelSize: Theme.headlineSmall }
            RegisterLine { text: "Use the Nestbay App to register this board." }
            RegisterLine { text: "Go into Main Menu->Boards->Click Add Board Button" }
            RegisterLine { text: "Enter the code below.  After you do, there will be a new code displayed on this board." }
            RegisterLine { text: "You will then need to enter that code in the Nestbay App, and this board will be registered to you." }
            Item { width: 1; height: Theme.spacingSmall }
            RegisterLine { text: "Code: " + root.step.code; pixelSize: Theme.headlineSmall }
            Item { width: 1; height: Theme.spacingSmall }
            RegisterLine { text: "This code is valid for:" }
            CountDownView { anchors.horizontalCenter: parent.horizontalCenter; model: root.step.countDown }
        }
    }

    Component {
        id: stepTwo
        Column {
            RegisterLine { text: "Step 2."; pixelSize: Theme.headlineSmall }
            RegisterLine { text: "Great, You are almost there." }
            RegisterLine { text: "Just enter the 4 character code below in your Nestbay App and you are done!" }
            Item { width: 1; height: Theme.spacingSmall }
            RegisterLine { text: "Code: " + root.step.code; pixelSize: Theme.headlineSmall }
            Item { width: 1; height: Theme.spacingSmall }
            RegisterLine { text: "This code is valid for:" }
            CountDownView { anchors.horizontalCenter: parent.horizontalCenter; model: root.step.countDown }
        }
    }

    Component {
        id: failed
        RegisterLine { text: "There was an error, please restart the board." }
    }
}
