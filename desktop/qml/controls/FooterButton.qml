import QtQuick
import TovoUI

// A quiet text button with a glyph, darker while hovered.
PressStyle {
    id: button
    property string icon: "about"
    property string label
    pressScale: 0.96
    readonly property color tint: hovered ? Theme.ink : Theme.inkLabel
    Accessible.role: Accessible.Button
    Accessible.name: label
    Row {
        spacing: 5
        GlyphView {
            visible: button.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            glyph: button.icon
            side: 12
            color: button.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font: Fonts.system(11)
            color: button.tint
            Behavior on color { ColorAnimation { duration: Motion.duration(0.12) } }
        }
    }
}
