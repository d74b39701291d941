import QtQuick
import QtQuick.Controls.Basic as Controls
import TovoUI

// A tool tip in the panel's colours, shown a moment after `shown` turns true.
Controls.ToolTip {
    id: tip
    property bool shown: false
    visible: shown && text.length > 0
    delay: 600
    font: Fonts.controlSmall
    width: Math.min(implicitWidth, 260)
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: Theme.ink
        wrapMode: Text.WrapAnywhere
    }
    background: Rectangle {
        color: Theme.panelAlt
        border.color: Theme.line
        radius: 4
    }
}
