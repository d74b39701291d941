import QtQuick
import TovoUI

// The keyboard focus of a control: a ring in the accent just outside its bounds, shown only
// while the control has focus from the keyboard's Tab.
Rectangle {
    // Any item with a focusReason, which Item itself lacks.
    property var control: parent
    property real radiusOffset: 3
    anchors.fill: parent
    anchors.margins: -3
    radius: Math.min(width, height) / 2 > 8 ? 6 : Math.min(width, height) / 2
    color: "transparent"
    border.color: Theme.accentFill
    border.width: 1.5
    visible: control.activeFocus && control.focusReason !== Qt.MouseFocusReason
    z: 10
}
