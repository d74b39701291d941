import QtQuick
import TovoUI

// An agent's status as a dot. When the status has an action (connect, disconnect, repair)
// the dot is a button that runs it; while the agent is busy it is dimmed and takes no click.
Item {
    id: dot
    property string status: "notInstalled"
    // The status in words, a blocked agent's reason included.
    property string value
    property string name
    property bool busy: false
    // A function, or null for a status without an action.
    property var action: null

    readonly property bool actionable: typeof action === "function"
    readonly property string hint: actionable
        ? ({ available: "Connect", connected: "Disconnect", needsRepair: "Repair" })[status] || ""
        : ""
    readonly property string toolTip: hint ? value + ". Click to " + hint.toLowerCase() + "." : value
    readonly property color fillColor: status === "connected" ? Theme.accentFill
                                     : status === "needsRepair" ? Theme.alarm : Theme.inkFaint
    readonly property bool hovering: hover.hovered
    readonly property bool ringShown: hovering && button.enabled
    readonly property alias ringOpacity: ring.opacity
    readonly property alias reacts: button.enabled

    implicitWidth: 20
    implicitHeight: 14

    HoverHandler { id: hover }

    PressStyle {
        id: button
        objectName: "dotButton"
        anchors.fill: parent
        pressScale: 0.96
        enabled: dot.actionable && !dot.busy
        Accessible.name: dot.name
        Accessible.description: dot.hint ? dot.value + ". " + dot.hint + "." : dot.value
        // The line's function, held in a property the tools cannot see is one.
        onActivated: if (dot.actionable && !dot.busy) dot.action() // qmllint disable

        Item {
            objectName: "dotLabel"
            width: dot.width
            height: dot.height
            opacity: dot.busy ? 0.4 : 1
            Rectangle {
                id: ring
                anchors.centerIn: parent
                width: 13
                height: 13
                radius: 6.5
                color: "transparent"
                border.color: Theme.line
                border.width: 1.5
                opacity: dot.ringShown ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad }
                }
            }
            Rectangle {
                objectName: "dotFill"
                anchors.centerIn: parent
                width: 7
                height: 7
                radius: 3.5
                color: dot.actionable ? dot.fillColor : "transparent"
                border.color: Theme.inkFaint
                border.width: dot.actionable ? 0 : 1
                Behavior on color {
                    ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad }
                }
            }
        }
    }
    HoverTip { shown: dot.hovering; text: dot.toolTip }
}
