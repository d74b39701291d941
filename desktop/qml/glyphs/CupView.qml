import QtQuick
import TovoUI

// The takeaway cup of the main switch: `fill` from empty to full, `steam` the wisps' phase.
Item {
    id: cup
    property real fill: 0
    property real steam: 0
    property real side: 16
    implicitWidth: side
    implicitHeight: side
    CupShape {
        anchors.fill: parent
        fill: cup.fill
        steam: cup.steam
        wellColor: Theme.line
        labelColor: Theme.inkLabel
        inkColor: Theme.ink
    }
}
