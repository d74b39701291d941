import QtQuick
import TovoUI

// An agent's mark in the foreground colour, or the agents glyph for an agent without one.
Item {
    id: view
    property string agent
    property real side: 12
    property color color: Theme.inkBody
    implicitWidth: side
    implicitHeight: side
    Accessible.ignored: true

    AgentMarkShape {
        id: mark
        anchors.fill: parent
        agent: view.agent
        color: view.color
        visible: known
    }
    GlyphView {
        anchors.fill: parent
        glyph: "agents"
        side: view.side
        color: view.color
        visible: !mark.known
    }
}
