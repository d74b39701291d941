import QtQuick
import TovoUI

// A bar of the week chart in the heat of its level; it springs up to its height as the panel
// opens, one bar after the other.
Grow {
    id: bar
    property int level: 0
    height: grown
    Rectangle {
        anchors.fill: parent
        radius: 3
        color: Theme.heatRamp[bar.level]
    }
}
