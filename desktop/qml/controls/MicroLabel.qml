import QtQuick
import TovoUI

// The small upper-case label.
Text {
    property string label
    readonly property real tracking: 0.8
    text: TextCase.upper(label)
    font: Fonts.micro
    color: Theme.inkLabel
}
