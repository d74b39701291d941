import QtQuick
import TovoUI

// Puts `text` on the clipboard and says "Copied" for 1.5 s; its tool tip shows the text.
PressStyle {
    id: action
    property string title
    property string text
    property bool copied: false
    pressScale: 0.96
    Accessible.name: copied ? "Copied" : title
    Accessible.description: text
    onActivated: {
        Clipboard.copy(text)
        copied = true
        // A copy within the 1.5 s starts them over, so "Copied" stays until the last one's end.
        reset.restart()
    }
    // Run by the animation clock rather than a timer, so tests can move it on.
    SequentialAnimation {
        id: reset
        PauseAnimation { duration: 1500 }
        // A script, which the tools take for a binding.
        ScriptAction { script: action.copied = false } // qmllint disable
    }

    Row {
        spacing: 7
        opacity: action.hovered ? 0.75 : 1
        Behavior on opacity {
            NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad }
        }
        GlyphView {
            anchors.verticalCenter: parent.verticalCenter
            glyph: "copy"
            side: 12
            color: Theme.accent
        }
        Text {
            objectName: "copyLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: action.copied ? "Copied" : action.title
            font: Fonts.system(11, Font.Medium)
            color: Theme.accent
        }
    }
    HoverTip { shown: action.hovered; text: action.text }
}
