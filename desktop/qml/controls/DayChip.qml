import QtQuick
import TovoUI

// One weekday of the schedule: a round chip filled with the accent while the day is on. Turning
// a day on plays a short stamp wobble.
PressStyle {
    id: chip
    property string letter
    property string name
    property bool isOn: false
    // Only grows; each step plays the wobble once.
    property int stamps: 0
    property real stampProgress: stamps
    signal toggle()
    pressScale: 0.9
    implicitWidth: 30
    implicitHeight: 30

    Behavior on stampProgress { NumberAnimation { duration: 360; easing.type: Easing.Linear } }

    function press() {
        if (!isOn && !Motion.reduced) stamps += 1
        toggle()
    }
    onActivated: press()
    Accessible.role: Accessible.CheckBox
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.onToggleAction: if (enabled) press()

    // Only the circle answers the pointer.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const dx = point.x - chip.width / 2
            const dy = point.y - chip.height / 2
            return dx * dx + dy * dy <= 15 * 15
        }
    }

    Stamp {
        objectName: chip.objectName ? chip.objectName + "Stamp" : ""
        x: (chip.width - 30) / 2
        y: (chip.height - 30) / 2
        progress: chip.stampProgress
        Item {
            width: 30
            height: 30
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.1)
                opacity: chip.hovered && !chip.isOn ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad } }
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.accentFill
                opacity: chip.isOn ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.duration(0.16); easing.type: Easing.OutQuad } }
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 0.5
                radius: width / 2
                color: "transparent"
                border.color: Theme.line
                border.width: 1
                opacity: chip.isOn ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: Motion.duration(0.16); easing.type: Easing.OutQuad } }
            }
            Text {
                anchors.centerIn: parent
                text: chip.letter
                font: Fonts.menuRow
                color: chip.isOn ? Theme.onAccent : Theme.inkBody
                Behavior on color { ColorAnimation { duration: Motion.duration(0.16); easing.type: Easing.OutQuad } }
            }
        }
    }
}
