import QtQuick
import TovoUI

// Open at Login. The switch always shows the registration the model reports, so a
// registration that fails leaves it where it was.
Row {
    id: row
    // The schedule bridge, which also holds the login item; without it the row shows nothing.
    property var schedule: null
    readonly property bool loginOn: row.schedule ? row.schedule.loginOn : false
    // Only grows; each step plays the glyph's wake.
    property int wakes: 0
    visible: row.schedule !== null
    spacing: 9

    Item {
        width: 16
        height: 15
        anchors.verticalCenter: parent.verticalCenter
        GlyphView {
            objectName: "loginGlyph"
            anchors.centerIn: parent
            glyph: "login"
            side: 15
            wakes: row.wakes
            rising: row.loginOn
            color: row.loginOn ? Theme.accent : Theme.inkLabel
            Behavior on color { ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }
        }
    }
    Text {
        id: title
        anchors.verticalCenter: parent.verticalCenter
        text: "Open at Login"
        font: Fonts.menuRow
        color: Theme.inkBody
    }
    Item {
        width: Math.max(8, row.width - 16 - title.width - loginSwitch.width - 3 * row.spacing)
        height: 1
    }
    MiniSwitch {
        id: loginSwitch
        objectName: "loginSwitch"
        anchors.verticalCenter: parent.verticalCenter
        title: "Open at Login"
        checked: row.loginOn
        onToggled: (value) => {
            if (!Motion.reduced) row.wakes += 1
            row.schedule.setLaunchAtLogin(value)
        }
    }
}
