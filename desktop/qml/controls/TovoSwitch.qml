import QtQuick
import TovoUI

// The switch: a capsule filled with the accent when on, its white knob at the trailing end.
Item {
    id: control
    property bool checked: false
    property string title
    signal toggled(bool value)
    implicitWidth: 38
    implicitHeight: 21
    property int focusReason: Qt.OtherFocusReason
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: enabled && visible
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true
    Accessible.onToggleAction: toggled(!checked)
    Accessible.onPressAction: toggled(!checked)
    Keys.onSpacePressed: toggled(!checked)
    Keys.onReturnPressed: toggled(!checked)
    onActiveFocusChanged: if (!activeFocus) focusReason = Qt.OtherFocusReason

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.checked ? Theme.accentFill : Theme.line
        Behavior on color { ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }
        Rectangle {
            id: knob
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }
        }
        Rectangle {
            // The knob's soft shadow.
            z: -1
            x: knob.x; y: knob.y + 0.5
            width: knob.width; height: knob.height; radius: knob.radius
            color: Qt.rgba(0, 0, 0, 0.18)
        }
    }
    MouseArea {
        anchors.fill: parent
        onPressed: control.focusReason = Qt.MouseFocusReason
        onClicked: control.toggled(!control.checked)
    }
    FocusRing { radius: height / 2 }
}
