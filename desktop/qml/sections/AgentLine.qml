import QtQuick
import TovoUI

// One agent: its mark, its name and its status dot, and under them a blocked agent's reason.
Column {
    id: line
    // A row of the agents bridge: agent, name, status, words, reason, busy.
    property var row: ({})
    signal connectRequested()
    signal disconnectRequested()

    readonly property bool installed: row.status !== "notInstalled"
    spacing: 2

    Item {
        width: line.width
        height: Math.max(nameText.implicitHeight, dot.implicitHeight)
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            AgentMarkView {
                anchors.verticalCenter: parent.verticalCenter
                agent: line.row.agent || ""
                side: 12
                color: line.installed ? Theme.inkBody : Theme.inkFaint
            }
            Text {
                id: nameText
                anchors.verticalCenter: parent.verticalCenter
                // The dot keeps its 20 and at least 8 between.
                width: Math.min(implicitWidth, line.width - 12 - 7 - 8 - dot.width)
                elide: Text.ElideRight
                text: line.row.name || ""
                font: Fonts.system(11, Font.Medium)
                color: line.installed ? Theme.ink : Theme.inkLabel
            }
        }
        StatusDot {
            id: dot
            objectName: "dot-" + (line.row.agent || "")
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            status: line.row.status || "notInstalled"
            value: line.row.words || ""
            name: line.row.name || ""
            busy: line.row.busy === true
            action: status === "connected" ? function () { line.disconnectRequested() }
                  : status === "available" || status === "needsRepair"
                    ? function () { line.connectRequested() } : null
        }
    }
    Text {
        objectName: "reason-" + (line.row.agent || "")
        visible: line.row.status === "blocked"
        width: line.width
        text: line.row.reason || ""
        wrapMode: Text.Wrap
        font: Fonts.controlSmall
        color: Theme.inkLabel
    }
}
