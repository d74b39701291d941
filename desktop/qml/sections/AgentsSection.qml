pragma ComponentBehavior: Bound
import QtQuick
import TovoUI

// The agents: a header with who holds Tovo (or which agents are connected) that folds and
// unfolds the list of agents, their failure text and the MCP command to copy.
Column {
    id: section
    // The agents bridge; without it the section shows nothing.
    property var agents: null
    property bool showsAgents: false
    readonly property bool held: section.agents ? section.agents.held : false
    readonly property string summary: section.agents ? section.agents.summary : ""
    readonly property var rows: section.agents ? section.agents.rows : []
    readonly property color tint: held ? Theme.accent : Theme.inkLabel
    readonly property int unfoldDuration: Motion.reduced ? 0 : 250
    // So that the panel loads on its own in tests.
    visible: section.agents !== null
    spacing: 0

    PressStyle {
        id: header
        objectName: "agentsHeader"
        width: section.width
        pressScale: 1
        Accessible.name: "Agents"
        Accessible.description: section.summary + ". " + hint
        readonly property string hint: section.showsAgents ? "Folds the list of agents"
                                                            : "Shows the list of agents"
        onActivated: section.showsAgents = !section.showsAgents

        Item {
            width: section.width
            height: Math.max(16, title.implicitHeight)
            Row {
                id: leading
                anchors.verticalCenter: parent.verticalCenter
                spacing: 9
                Item {
                    width: 16
                    height: 15
                    anchors.verticalCenter: parent.verticalCenter
                    GlyphView {
                        objectName: "agentsGlyph"
                        anchors.centerIn: parent
                        glyph: "agents"
                        side: 15
                        color: section.tint
                        Behavior on color { ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }
                    }
                }
                Text {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Agents"
                    font: Fonts.menuRow
                    color: Theme.inkBody
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 9
                Text {
                    objectName: "agentsSummary"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, section.width - leading.width - 8 - 9 - 10)
                    text: section.summary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font: Fonts.controlSmall
                    color: section.tint
                    Behavior on color { ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }
                }
                GlyphView {
                    objectName: "agentsChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "disclosure"
                    side: 10
                    color: Theme.inkLabel
                    rotation: section.showsAgents ? 90 : 0
                    Behavior on rotation {
                        NumberAnimation { duration: section.unfoldDuration; easing.type: Easing.OutQuad }
                    }
                }
            }
        }
    }

    Unfold {
        objectName: "agentsList"
        width: section.width
        fraction: section.showsAgents ? 1 : 0
        Behavior on fraction {
            NumberAnimation { duration: section.unfoldDuration; easing.type: Easing.OutQuad }
        }
        Column {
            width: section.width
            topPadding: 10
            spacing: 8
            opacity: section.showsAgents ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad }
            }
            // One line per agent, kept across updates so that a status change animates.
            Repeater {
                model: section.rows.length
                AgentLine {
                    required property int index
                    width: section.width
                    row: section.rows[index]
                    onConnectRequested: if (section.agents) section.agents.connect(row.agent)
                    onDisconnectRequested: if (section.agents) section.agents.disconnect(row.agent)
                }
            }
            Text {
                objectName: "agentsFailure"
                visible: text.length > 0
                width: section.width
                text: section.agents ? section.agents.failure : ""
                wrapMode: Text.Wrap
                font: Fonts.controlSmall
                color: Theme.inkBody
            }
            Item {
                width: copyAction.implicitWidth
                height: copyAction.implicitHeight + 2
                CopyAction {
                    id: copyAction
                    objectName: "copyAction"
                    y: 2
                    title: "Copy MCP command"
                    text: section.agents ? section.agents.mcpCommand : ""
                }
            }
        }
    }
}
