import QtQuick
import QtQuick.Shapes
import Nestbay

// A jokes tile's body: the top line with category and filters, the set-up that unfolds, the
// framed punch line that fades in, and the count-down line at the bottom.
Item {
    id: root
    required property ContentJokesModel model
    readonly property color textColor: model.holder.textColor
    readonly property real fontSize: Theme.spacingLarge
    readonly property int revealDuration: model.revealDuration
    // Moved on the beat towards the model's targets: how far the set-up is unfolded, how opaque
    // the punch line is, and the fades. The loop moves something for a few seconds of every joke,
    // and animations would draw the whole window at full frame rate all that time.
    readonly property real setupReveal: setupGlide.value
    readonly property real deliveryReveal: deliveryGlide.value
    Glide { id: setupGlide; to: root.model.setupShown ? 1 : 0; duration: root.revealDuration; easing.type: Easing.InOutQuad }
    Glide { id: deliveryGlide; to: root.model.deliveryShown ? 1 : 0; duration: root.revealDuration; easing.type: Easing.OutQuad }
    Glide { id: fadeGlide; to: root.model.visible ? 1 : 0; duration: root.model.fadeDuration }
    Glide {
        id: countDownGlide
        to: root.model.countDown.visible ? 1 : 0
        duration: root.model.countDown.fadeDuration
    }

    opacity: fadeGlide.value

    ViewLink { model: root.model }

    // Inline components do not see this file's ids: what they need comes in as properties.
    component JokeText: Text {
        font.family: "Roboto"
        textFormat: Text.PlainText
    }

    // A funnel, filled when filters are on, outlined when none are.
    component Funnel: Shape {
        id: funnel
        property bool filled
        property real size
        property color tint
        width: size
        height: size
        ShapePath {
            strokeColor: funnel.tint
            strokeWidth: 1.5
            fillColor: funnel.filled ? funnel.tint : "transparent"
            startX: 1; startY: 2
            PathLine { x: funnel.size - 1; y: 2 }
            PathLine { x: funnel.size * 0.6; y: funnel.size * 0.5 }
            PathLine { x: funnel.size * 0.6; y: funnel.size - 1 }
            PathLine { x: funnel.size * 0.4; y: funnel.size - 3 }
            PathLine { x: funnel.size * 0.4; y: funnel.size * 0.5 }
            PathLine { x: 1; y: 2 }
        }
    }

    Text {
        objectName: "noJokes"
        visible: root.model.noJokes
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 20)
        elide: Text.ElideRight
        color: root.textColor
        font.family: "Roboto"
        font.pixelSize: root.fontSize
        textFormat: Text.PlainText
        text: "No jokes right now"
    }

    Flickable {
        id: scroller
        visible: !root.model.noJokes
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: countDownLine.top
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // Placed by bindings rather than a Column: a positioner places an item only once it has
        // a size, at the next frame, and the set-up and punch line get theirs from the room left.
        Item {
            id: column
            readonly property real spacing: 5
            readonly property real topPadding: 5
            width: scroller.width
            height: deliveryBox.y + deliveryBox.height

            Item {
                id: topLine
                objectName: "topLine"
                y: column.topPadding
                width: parent.width
                height: Math.max(categoryLabel.implicitHeight, root.fontSize)
                JokeText {
                    id: categoryLabel
                    objectName: "categoryLabel"
                    color: categoryColorGlide.value
                    font.pixelSize: root.fontSize
                    anchors.left: parent.left
                    anchors.right: filters.left
                    elide: Text.ElideRight
                    text: "Cat: " + root.model.category
                    ColorGlide { id: categoryColorGlide; to: root.textColor; duration: root.revealDuration }
                }
                Row {
                    id: filters
                    readonly property int count: root.model.filterCount
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Item { width: Theme.spacingSmall; height: 1; visible: filters.count === 0 }
                    Funnel { objectName: "filterSymbol"; filled: filters.count > 0; size: root.fontSize; tint: root.textColor; anchors.verticalCenter: parent.verticalCenter }
                    JokeText { objectName: "filterCount"; color: root.textColor; font.pixelSize: root.fontSize; visible: filters.count > 0; text: "(" + filters.count + ")" }
                    Item { width: Theme.spacingSmall; height: 1; visible: filters.count > 0 }
                }
            }

            // The set-up keeps its whole height in the column while it unfolds or folds, so the
            // reveal moves nothing else: a column laid out anew at every step made the window
            // draw a second frame after each one.
            Item {
                id: setupRoom
                y: topLine.y + topLine.height + column.spacing
                width: parent.width
                height: room.setupHeight
                Item {
                    objectName: "setup"
                    width: parent.width
                    height: room.setupHeight * root.setupReveal
                    clip: true
                    JokeText {
                        id: setupLabel
                        objectName: "setupLabel"
                        color: root.textColor
                        font.pixelSize: root.fontSize
                        width: parent.width
                        height: room.setupHeight
                        wrapMode: Text.Wrap
                        maximumLineCount: 7
                        elide: Text.ElideRight
                        text: root.model.setupText
                    }
                }
            }

            Rectangle {
                id: deliveryBox
                objectName: "deliveryBox"
                y: setupRoom.y + setupRoom.height + column.spacing
                width: parent.width
                height: room.deliveryHeight
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: root.textColor
                // Has its place while transparent (nothing is drawn at opacity 0), so it does not
                // jump into place when its fade begins.
                opacity: root.deliveryReveal
                JokeText {
                    id: deliveryLabel
                    objectName: "deliveryLabel"
                    color: root.textColor
                    font.pixelSize: root.fontSize
                    anchors.fill: parent
                    anchors.margins: 5
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: root.model.deliveryText
                }
            }
        }
    }

    JokeText {
        id: countDownLine
        objectName: "countDownLine"
        font.pixelSize: root.fontSize
        readonly property AnswerTimerModel timer: root.model.countDown
        visible: !root.model.noJokes
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        // Wrapped in a narrow tile rather than run over its frame.
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        // A tick waits for the next beat when something moves on it: one frame for both.
        text: countDownText.text
        BeatText { id: countDownText; source: countDownLine.timer.text }
        color: timer.textColor
        opacity: countDownGlide.value
    }

    // Set-up and punch line are measured whole here, then given the room the tile has: where both
    // do not fit, the punch line keeps at least a line and whatever is cut ends with an ellipsis.
    JokeText {
        id: setupMeasure
        objectName: "setupMeasure"
        visible: false
        width: column.width
        font.pixelSize: root.fontSize
        wrapMode: Text.Wrap
        maximumLineCount: 7
        text: root.model.setupText
    }
    JokeText {
        id: deliveryMeasure
        objectName: "deliveryMeasure"
        visible: false
        width: Math.max(0, column.width - 10)
        font.pixelSize: root.fontSize
        wrapMode: Text.Wrap
        text: root.model.deliveryText
    }
    FontMetrics {
        id: lineMetrics
        font.family: "Roboto"
        font.pixelSize: root.fontSize
    }
    Item {
        id: room
        readonly property real line: Math.ceil(lineMetrics.height)
        readonly property bool hasDelivery: root.model.deliveryText !== ""
        readonly property real deliveryFull: deliveryMeasure.implicitHeight + 10
        // What the column leaves the two below its top line, its padding and its spacing.
        readonly property real free: Math.max(0, scroller.height - column.topPadding - topLine.height - 2 * column.spacing)
        readonly property real setupHeight: Math.min(setupMeasure.implicitHeight,
            Math.max(0, free - (hasDelivery ? Math.min(deliveryFull, line + 10) : 0)))
        readonly property real deliveryHeight: Math.min(deliveryFull, Math.max(0, free - setupHeight))
    }
}
