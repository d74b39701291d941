import QtQuick
import TovoUI

// How long the machine was kept awake: the week's bars or the last weeks' grid, a one-line
// summary of what is shown (or of the hovered grid day) and the all-time figure.
Item {
    id: section
    // The history bridge; without it the section shows nothing.
    property var history: null
    // Whether a session runs, for today's bar.
    property bool running: false
    property real opened: 1
    property real clock: 0
    property bool opensOnGrid: false
    // Starts at opensOnGrid; the last chosen tab then stays for the panel's life.
    property bool showsGrid: opensOnGrid
    // The grid's hovered day (its date), or null; only the grid writes it.
    property alias hovered: historyGrid.hovered
    readonly property bool reduced: Motion.reduced
    readonly property int gridWeeks: section.history ? section.history.gridWeeks : 26
    readonly property string summary: {
        if (!section.history) return ""
        // daySummary() reads the state, so the binding follows its revision.
        if (showsGrid && hovered !== null)
            return section.history.revision >= 0 ? section.history.daySummary(hovered) : ""
        return showsGrid ? section.history.gridTotal : section.history.weekTotal
    }
    readonly property bool showsAllTime: hovered === null && section.history !== null
                                         && section.history.allTime !== ""

    visible: section.history !== null
    implicitHeight: visible ? content.implicitHeight + 28 : 0

    function select(grid) {
        summaryText.crossFades = true
        showsGrid = grid
        hovered = null
        summaryText.crossFades = false
    }

    onShowsGridChanged: {
        weekChart.hovered = null
        gridMotion.stop()
        if (showsGrid) {
            gridMotion.property = reduced ? "opacity" : "fraction"
            gridWipe.fraction = reduced ? 1 : 0
            gridWipe.opacity = reduced ? 0 : 1
            gridMotion.to = 1
        } else {
            gridMotion.property = "opacity"
            gridMotion.to = 0
        }
        gridMotion.start()
    }
    NumberAnimation {
        id: gridMotion
        target: gridWipe
        duration: Motion.duration(0.45)
        easing.type: Easing.OutQuad
    }

    component HistoryTab: PressStyle {
        id: tab
        property string title
        property bool selected
        readonly property real labelBottom: tabLabel.height
        pressScale: 1
        baselineOffset: tabLabel.baselineOffset
        Accessible.role: Accessible.PageTab
        Accessible.name: title
        Accessible.selectable: true
        Accessible.selected: selected
        MicroLabel {
            id: tabLabel
            label: tab.title
            color: tab.selected ? Theme.ink : Theme.inkLabel
            Accessible.ignored: true
        }
    }

    Column {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10

        Item {
            id: header
            width: parent.width
            height: Math.max(underline.y + underline.height, summaryText.y + summaryText.height)

            HistoryTab {
                id: weekTab
                objectName: "weekTab"
                title: "Week"
                selected: !section.showsGrid
                onActivated: section.select(false)
            }
            HistoryTab {
                id: gridTab
                objectName: "gridTab"
                x: weekTab.width + 12
                title: section.gridWeeks + " weeks"
                selected: section.showsGrid
                onActivated: section.select(true)
            }
            Rectangle {
                id: underline
                objectName: "underline"
                readonly property HistoryTab tab: section.showsGrid ? gridTab : weekTab
                x: tab.x
                y: tab.y + tab.labelBottom + 4
                width: tab.width
                height: 1.5
                radius: 0.75
                color: Theme.accentFill
                Behavior on x {
                    NumberAnimation { duration: Motion.duration(0.45); easing.type: Easing.OutQuad }
                }
                Behavior on width {
                    NumberAnimation { duration: Motion.duration(0.45); easing.type: Easing.OutQuad }
                }
            }

            Item {
                id: summaryText
                objectName: "summary"
                // Tab presses cross-fade the text; hovering and ticks replace it at once.
                property bool crossFades: false
                readonly property string text: section.summary
                readonly property string shown: current.text
                anchors.right: allTime.visible ? allTime.left : parent.right
                anchors.rightMargin: allTime.visible ? 12 : 0
                anchors.baseline: weekTab.baseline
                width: current.implicitWidth
                height: current.implicitHeight
                baselineOffset: current.baselineOffset
                onTextChanged: {
                    fadeIn.stop()
                    previous.text = crossFades ? current.text : ""
                    current.text = text
                    current.opacity = crossFades ? 0 : 1
                    if (crossFades) fadeIn.start()
                }
                Component.onCompleted: current.text = text
                Text {
                    id: previous
                    anchors.right: parent.right
                    font: Fonts.digits(9.5, Font.Medium)
                    color: Theme.inkBody
                    opacity: 1 - current.opacity
                    Accessible.ignored: true
                }
                Text {
                    id: current
                    anchors.right: parent.right
                    font: Fonts.digits(9.5, Font.Medium)
                    color: Theme.inkBody
                }
                NumberAnimation {
                    id: fadeIn
                    target: current
                    property: "opacity"
                    to: 1
                    duration: Motion.duration(0.45)
                    easing.type: Easing.OutQuad
                }
            }

            Row {
                id: allTime
                objectName: "allTime"
                readonly property string sessions: (section.history ? section.history.sessionCount : 0) + " sessions"
                visible: section.showsAllTime
                anchors.right: parent.right
                anchors.baseline: weekTab.baseline
                baselineOffset: allLabel.baselineOffset
                spacing: 4
                MicroLabel {
                    id: allLabel
                    label: "ALL"
                    Accessible.ignored: true
                }
                Text {
                    y: allLabel.baselineOffset - baselineOffset
                    text: section.history ? section.history.allTime : ""
                    font: Fonts.digits(9.5, Font.Medium)
                    color: Theme.inkLabel
                    Accessible.ignored: true
                }
                HoverHandler { id: allTimeHover }
                HoverTip { shown: allTimeHover.hovered; text: allTime.sessions }
                Accessible.role: Accessible.StaticText
                Accessible.name: "All time, " + (section.history ? section.history.allTime : "") + ", " + sessions
            }
        }

        // Seven grid rows of 8 with six gaps of 1.84.
        Item {
            id: chartArea
            width: parent.width
            height: 67.04
            WeekChart {
                id: weekChart
                objectName: "weekChart"
                anchors.bottom: parent.bottom
                width: parent.width
                height: implicitHeight
                days: section.history ? section.history.week : []
                running: section.running
                opened: section.opened
                clock: section.clock
                opacity: section.showsGrid ? 0 : 1
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation { duration: Motion.duration(0.45); easing.type: Easing.OutQuad }
                }
            }
            Wipe {
                id: gridWipe
                objectName: "gridWipe"
                anchors.bottom: parent.bottom
                width: parent.width
                height: historyGrid.implicitHeight
                opacity: section.showsGrid ? 1 : 0
                visible: opacity > 0
                HistoryGrid {
                    id: historyGrid
                    objectName: "historyGrid"
                    columns: section.history ? section.history.grid : []
                    rowLetters: section.history ? section.history.rowLetters : []
                    weeks: section.gridWeeks
                    width: gridWipe.width
                    height: implicitHeight
                }
            }
        }
    }
}
