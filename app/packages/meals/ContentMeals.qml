import QtQuick
import Nestbay

// The meal plan of three days, today on top, scrolling only when taller than the tile.
Item {
    id: root
    property QtObject model

    opacity: model && model.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: root.model ? root.model.fadeDuration : 750 } }
    ViewLink { model: root.model }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: parent.width
            Repeater {
                model: root.model ? root.model.dayLists : []
                DayListView {
                    required property QtObject modelData
                    width: column.width
                    model: modelData
                    itemDelegate: mealItem
                }
            }
        }
    }

    Component {
        id: mealItem
        MealListItem {}
    }
}
