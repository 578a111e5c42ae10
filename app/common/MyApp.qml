import QtQuick
import Nestbay
import QtQuick.Controls.Material

// The application root: dark theme, the one page.
Item {
    id: root
    required property MainPageModel page

    Material.theme: Material.Dark
    Material.accent: Theme.primaryColor

    MainPage {
        anchors.fill: parent
        page: root.page
    }
}
