import QtQuick
import Nestbay

// The three day lists of a content, today on top. A column taller than the tile pages by itself
// (the model says where and when); it fades out and in on the beat around each step and draws
// nothing between steps. A touch may still scroll it; the next step takes over again.
Item {
    id: root
    required property DayListContentModel model
    property Component itemDelegate

    Glide { id: pageGlide; to: root.model.pageShown ? 1 : 0; duration: root.model.pageFadeDuration }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        opacity: pageGlide.value

        Column {
            id: column
            width: parent.width
            Repeater {
                model: root.model.dayLists
                DayListView {
                    required property DayListModel modelData
                    width: parent ? parent.width : 0
                    model: modelData
                }
                // Handed in from here: a delegate reaches nothing outside itself.
                onItemAdded: (index, item) => (item as DayListView).itemDelegate = root.itemDelegate
            }
        }
    }

    Binding { target: flick; property: "contentY"; value: root.model.pageOffset; when: !flick.moving }
    Binding { target: root.model; property: "pageHeight"; value: flick.height }
    Binding { target: root.model; property: "columnHeight"; value: column.height }
}
