import QtQuick
import QtQuick.Shapes
import Nestbay

// A jokes tile's body: the top line with category and filters, the set-up that unfolds, the
// framed punch line that fades in, and the count-down line at the bottom.
Item {
    id: root
    property QtObject model
    readonly property color textColor: model ? model.holder.textColor : Theme.textColor
    readonly property real fontSize: Theme.spacingLarge
    readonly property int revealDuration: model ? model.revealDuration : 1000
    // Animated from the model's targets: how far the set-up is unfolded, how opaque the punch line is.
    property real setupReveal: model && model.setupShown ? 1 : 0
    property real deliveryReveal: model && model.deliveryShown ? 1 : 0
    Behavior on setupReveal { NumberAnimation { duration: root.revealDuration; easing.type: Easing.InOutQuad } }
    Behavior on deliveryReveal { NumberAnimation { duration: root.revealDuration; easing.type: Easing.OutQuad } }

    opacity: model && model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model ? root.model.fadeDuration : 750 } }

    ViewLink { model: root.model }

    component JokeText: Text {
        color: root.textColor
        font.family: "Roboto"
        font.pixelSize: root.fontSize
        textFormat: Text.PlainText
    }

    // A funnel, filled when filters are on, outlined when none are.
    component Funnel: Shape {
        id: funnel
        property bool filled
        width: root.fontSize
        height: root.fontSize
        ShapePath {
            strokeColor: root.textColor
            strokeWidth: 1.5
            fillColor: funnel.filled ? root.textColor : "transparent"
            startX: 1; startY: 2
            PathLine { x: root.fontSize - 1; y: 2 }
            PathLine { x: root.fontSize * 0.6; y: root.fontSize * 0.5 }
            PathLine { x: root.fontSize * 0.6; y: root.fontSize - 1 }
            PathLine { x: root.fontSize * 0.4; y: root.fontSize - 3 }
            PathLine { x: root.fontSize * 0.4; y: root.fontSize * 0.5 }
            PathLine { x: 1; y: 2 }
        }
    }

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: countDownLine.top
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: scroller.width
            spacing: 5
            topPadding: 5

            Item {
                objectName: "topLine"
                width: parent.width
                height: Math.max(categoryLabel.implicitHeight, root.fontSize)
                JokeText {
                    id: categoryLabel
                    objectName: "categoryLabel"
                    anchors.left: parent.left
                    anchors.right: filters.left
                    elide: Text.ElideRight
                    text: "Cat: " + (root.model ? root.model.category : "")
                    Behavior on color { ColorAnimation { duration: root.revealDuration } }
                }
                Row {
                    id: filters
                    readonly property int count: root.model ? root.model.filterCount : 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Item { width: Theme.spacingSmall; height: 1; visible: filters.count === 0 }
                    Funnel { objectName: "filterSymbol"; filled: filters.count > 0; anchors.verticalCenter: parent.verticalCenter }
                    JokeText { objectName: "filterCount"; visible: filters.count > 0; text: "(" + filters.count + ")" }
                    Item { width: Theme.spacingSmall; height: 1; visible: filters.count > 0 }
                }
            }

            Item {
                objectName: "setup"
                width: parent.width
                height: setupLabel.implicitHeight * root.setupReveal
                clip: true
                JokeText {
                    id: setupLabel
                    objectName: "setupLabel"
                    width: parent.width
                    wrapMode: Text.Wrap
                    maximumLineCount: 7
                    elide: Text.ElideRight
                    text: root.model ? root.model.setupText : ""
                }
            }

            Rectangle {
                objectName: "deliveryBox"
                width: parent.width
                height: deliveryLabel.implicitHeight + 10
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: root.textColor
                opacity: root.deliveryReveal
                visible: opacity > 0
                JokeText {
                    id: deliveryLabel
                    objectName: "deliveryLabel"
                    anchors.fill: parent
                    anchors.margins: 5
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model ? root.model.deliveryText : ""
                }
            }
        }
    }

    JokeText {
        id: countDownLine
        objectName: "countDownLine"
        readonly property QtObject timer: root.model ? root.model.countDown : null
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        text: timer ? timer.text : ""
        color: timer ? timer.textColor : root.textColor
        opacity: timer && timer.visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: countDownLine.timer ? countDownLine.timer.fadeDuration : 750 } }
    }
}
