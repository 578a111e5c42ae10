import QtQuick
import Nestbay

// The registration screen: step 1, step 2 or the error text, faded in and out by the model.
Item {
    id: root
    required property RegisterWidgetModel model

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.visible ? 1 : 0; duration: root.model.fadeDuration }

    // No step until the first code has come; each new step is drawn anew.
    Repeater {
        model: root.model.content ? [root.model.content] : []
        delegate: Column {
            id: step
            required property RegisterStepModel modelData
            readonly property string kind: modelData.kind
            readonly property bool failed: kind !== "step1" && kind !== "step2"

            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.spacingLarge, implicitWidth)

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: step.kind === "step1"
                RegisterLine { text: "This board is unregistered."; pixelSize: Theme.headlineSmall }
                RegisterLine { text: "Use the Nestbay App to register this board." }
                RegisterLine { text: "Go into Main Menu->Boards->Click Add Board Button" }
                RegisterLine { text: "Enter the code below.  After you do, there will be a new code displayed on this board." }
                RegisterLine { text: "You will then need to enter that code in the Nestbay App, and this board will be registered to you." }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: step.kind === "step2"
                RegisterLine { text: "Step 2."; pixelSize: Theme.headlineSmall }
                RegisterLine { text: "Great, You are almost there." }
                RegisterLine { text: "Just enter the 4 character code below in your Nestbay App and you are done!" }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !step.failed
                Item { width: 1; height: Theme.spacingSmall }
                RegisterLine { text: "Code: " + step.modelData.code; pixelSize: Theme.headlineSmall }
                Item { width: 1; height: Theme.spacingSmall }
                RegisterLine { text: "This code is valid for:" }
                Repeater {
                    model: step.modelData.countDown ? [step.modelData.countDown] : []
                    delegate: CountDownView {
                        required property CountDownModel modelData
                        anchors.horizontalCenter: parent.horizontalCenter
                        model: modelData
                    }
                }
            }
            RegisterLine { visible: step.failed; text: "There was an error, please restart the board." }
        }
    }
}
