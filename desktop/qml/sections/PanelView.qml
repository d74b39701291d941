import QtQuick
import TovoUI

// The panel under the status item: the switch with the cup, the session time and its status,
// and the footer. Opening replays the blocks' entrance.
Rectangle {
    id: panel
    width: 296
    height: content.implicitHeight
    color: Theme.panel
    radius: 10
    border.color: Theme.line
    border.width: 1

    property real opened: 0
    property bool isOpen: true
    property bool showsAgents: false
    property bool opensOnAgents: false
    property bool opensOnGrid: false
    readonly property bool reduceMotion: Motion.reduced
    // A seven-day week: 0.5 + 0.03 × 6.
    readonly property real clock: reduceMotion ? 0.15 : 0.68

    // The model's bridge, and the sections' own; a section whose bridge is missing shows
    // nothing, so that the panel loads on its own in tests.
    required property var bridge
    property var history: null
    property var schedule: null
    property var agents: null

    function runOpening() {
        isOpen = true
        // No field holds the keyboard when the panel opens; Tab starts at the first control.
        panel.forceActiveFocus()
        showsAgents = opensOnAgents
        if (panel.agents) panel.agents.refresh()
        openingAnimation.stop()
        opened = Math.floor(opened) + 0.000001
        // Qt's own function, which the tools' type information gives as a plain value.
        Qt.callLater(function () { // qmllint disable
            openingAnimation.from = opened
            openingAnimation.to = Math.floor(opened) + 1
            openingAnimation.duration = clock * 1000
            openingAnimation.start()
        })
    }
    NumberAnimation { id: openingAnimation; target: panel; property: "opened" }

    Component.onCompleted: runOpening()
    Connections {
        target: panel.bridge
        function onPanelDidOpen() { panel.runOpening() }
        function onPanelDidClose() { panel.isOpen = false }
        function onPanelShowsAgents() { panel.showsAgents = true }
    }

    focus: true
    Keys.onEscapePressed: panel.bridge.closePanel()
    Shortcut { sequence: "Ctrl+Q"; onActivated: panel.bridge.quit() }
    Shortcut { sequence: "Ctrl+,"; onActivated: panel.showsAgents = true }

    Column {
        id: content
        width: parent.width

        // Header: the cup switch and the main switch.
        Item {
            width: parent.width
            height: header.implicitHeight + 28
            Row {
                id: header
                x: 14; y: 14
                width: parent.width - 28
                CupSwitch {
                    id: cupSwitch
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Another Cup"
                    isOn: panel.bridge.isEnabled
                    isVisible: panel.isOpen
                    onToggle: panel.bridge.toggle()
                }
                Item { width: header.width - cupSwitch.width - mainSwitch.width; height: 1 }
                TovoSwitch {
                    id: mainSwitch
                    objectName: "mainSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Another Cup"
                    checked: panel.bridge.isEnabled
                    onToggled: (value) => panel.bridge.setEnabled(value)
                }
            }
        }

        // Status: the session time and one line on what Tovo does.
        Entrance {
            objectName: "statusBlock"
            width: parent.width
            progress: panel.opened; order: 0; clock: panel.clock
            spacing: 3
            bottomPadding: 14
            // While nothing holds the machine there is no session time to show: the headline
            // says so instead.
            Text {
                objectName: "keepAwakeHeadline"
                visible: panel.bridge.keepAwakeFails
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 6
                bottomPadding: 6
                text: "Not kept awake"
                font: Fonts.system(22, Font.Medium)
                color: Theme.alarm
            }
            Row {
                objectName: "sessionTimeRow"
                visible: !panel.bridge.keepAwakeFails
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property string time: panel.bridge.sessionTime
                readonly property color tint: panel.bridge.isEnabled ? Theme.accent : Theme.inkLabel
                Text {
                    id: hoursAndMinutes
                    objectName: "sessionTime"
                    text: parent.time.slice(0, -3)
                    font: Fonts.digits(34, Font.Medium)
                    color: parent.tint
                }
                Text {
                    anchors.baseline: hoursAndMinutes.baseline
                    text: parent.time.slice(-3)
                    font: Fonts.digits(20)
                    color: parent.tint
                    opacity: 0.5
                }
            }
            MicroLabel {
                objectName: "statusLine"
                anchors.horizontalCenter: parent.horizontalCenter
                label: panel.bridge.statusLine
            }
            Text {
                objectName: "keepAwakeCause"
                visible: panel.bridge.keepAwakeFails
                width: parent.width - 28
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 7
                text: panel.bridge.keepAwakeCause
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Fonts.controlSmall
                color: Theme.alarm
            }
            // The keep-awake tool's own words, for whoever looks into it.
            Text {
                objectName: "keepAwakeDetail"
                visible: panel.bridge.keepAwakeFails
                width: parent.width - 28
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 3
                text: panel.bridge.keepAwakeDetail
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Fonts.controlSmall
                color: Theme.inkFaint
            }
            // Without a pulse channel the machine is still held awake; say what is missing
            // and let the user look again after changing their session.
            Text {
                objectName: "pulseNotice"
                visible: panel.bridge.showsPulseNotice
                width: parent.width - 28
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 7
                text: "Idle and sleep are held off. Apps that watch for activity see none: "
                      + "that needs an X11 session or a desktop that simulates activity."
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Fonts.controlSmall
                color: Theme.inkLabel
            }
            FooterButton {
                objectName: "checkAgain"
                visible: panel.bridge.showsPulseNotice
                anchors.horizontalCenter: parent.horizontalCenter
                icon: ""
                label: "Check Again"
                onActivated: panel.bridge.recheckPulse()
            }
        }

        Entrance {
            objectName: "historyBlock"
            width: parent.width
            progress: panel.opened; order: 1; clock: panel.clock
            HistorySection {
                objectName: "historySection"
                history: panel.history
                running: panel.bridge.isEnabled
                width: parent.width
                opened: panel.opened
                clock: panel.clock
                opensOnGrid: panel.opensOnGrid
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.hair }

        // Settings column: the schedule, the login row, the agents and the footer.
        Entrance {
            objectName: "scheduleBlock"
            visible: panel.schedule !== null
            width: parent.width
            progress: panel.opened; order: 2; clock: panel.clock
            topPadding: 14
            ScheduleSection {
                x: 14
                width: parent.width - 28
                schedule: panel.schedule
                bridge: panel.bridge
            }
        }
        Entrance {
            objectName: "loginBlock"
            visible: panel.schedule !== null
            width: parent.width
            progress: panel.opened; order: 3; clock: panel.clock
            topPadding: 12
            LoginRow { x: 14; width: parent.width - 28; schedule: panel.schedule }
        }
        Entrance {
            objectName: "agentsBlock"
            visible: panel.agents !== null
            width: parent.width
            progress: panel.opened; order: 4; clock: panel.clock
            topPadding: 12
            AgentsSection {
                id: agentsSection
                agents: panel.agents
                x: 14
                width: parent.width - 28
                showsAgents: panel.showsAgents
                // Both ways: the panel resets and opens the list, the header flips it.
                onShowsAgentsChanged: panel.showsAgents = showsAgents
                Connections {
                    target: panel
                    function onShowsAgentsChanged() { agentsSection.showsAgents = panel.showsAgents }
                }
            }
        }
        Entrance {
            objectName: "footer"
            width: parent.width
            progress: panel.opened; order: 5; clock: panel.clock
            topPadding: 12 + 12
            bottomPadding: 14
            Row {
                id: footer
                x: 14
                width: parent.width - 28
                FooterButton {
                    id: aboutButton
                    icon: "about"; label: "About"
                    onActivated: panel.bridge.showAbout()
                }
                Item { width: footer.width - aboutButton.width - quitButton.width; height: 1 }
                FooterButton {
                    id: quitButton
                    icon: "quit"; label: "Quit"
                    onActivated: panel.bridge.quit()
                }
            }
        }
    }
}
