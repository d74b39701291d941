import QtQuick
import TovoUI

// A line glyph in the foreground colour; stepping `wakes` by one plays its wake animation.
Item {
    id: view
    property string glyph: "about"
    property real side: 16
    property real wakes: 0
    property bool rising: true
    property color color: Theme.ink
    implicitWidth: side
    implicitHeight: side
    Accessible.ignored: true

    Behavior on wakes {
        enabled: !Motion.reduced
        NumberAnimation { duration: view.glyph === "login" ? 750 : 900 }
    }
    GlyphShape {
        anchors.fill: parent
        glyph: view.glyph
        wakes: view.wakes
        rising: view.rising
        color: view.color
    }
}
