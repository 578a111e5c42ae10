import QtQuick
import Nestbay

// The meal plan of three days, today on top, paging by itself when taller than the tile.
Item {
    id: root
    required property ContentMealsModel model

    opacity: fadeGlide.value
    Glide { id: fadeGlide; to: root.model.visible ? 1 : 0; duration: root.model.fadeDuration }
    ViewLink { model: root.model }

    DayListColumn {
        anchors.fill: parent
        model: root.model
        itemDelegate: Component { MealListItem {} }
    }
}
