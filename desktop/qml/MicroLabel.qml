import QtQuick

// The small upper-case label.
Text {
    property string label
    readonly property real tracking: 0.8
    text: bridge ? bridge.upperCased(label) : label.toUpperCase()
    font: Fonts.micro
    color: Tovo.inkLabel
}
