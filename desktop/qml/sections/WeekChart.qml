pragma ComponentBehavior: Bound
import QtQuick
import TovoUI

// The current week as bars, one column per day. Hovering a past day shows its duration in
// place of its letter.
Item {
    id: chart
    property real opened: 1
    property real clock: 0
    property bool reduced: Motion.reduced
    // The hovered column's date; the chart's own, not the section's.
    property var hovered: null
    // The week's days as {date, letter, name, seconds, duration, level, today, future, height}.
    property var days: []
    // Whether a session runs: today's letter then takes the accent.
    property bool running: false
    readonly property real track: 46
    implicitHeight: track + 7 + 12

    Row {
        id: columns
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 7
        Repeater {
            // A count, not the list: a tick that changes today's total keeps every column.
            model: chart.days.length
            delegate: Item {
                id: column
                required property int index
                objectName: "weekDay" + index
                readonly property var day: chart.days[index] || ({})
                readonly property bool highlighted: chart.hovered === day.date && !day.future
                readonly property color letterColor: day.today
                    ? (chart.running ? Theme.accent : Theme.ink) : Theme.inkLabel
                property real barHeight: day.height || 0
                Behavior on barHeight {
                    NumberAnimation { duration: Motion.duration(0.25); easing.type: Easing.OutQuad }
                }
                width: (columns.width - columns.spacing * (chart.days.length - 1)) / chart.days.length
                height: chart.height

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: letter.top
                    anchors.bottomMargin: 7
                    width: 24
                    height: chart.track
                    opacity: column.day.future ? 0.45 : 1
                    Rectangle {
                        anchors.fill: parent
                        radius: 3
                        color: Theme.heatRamp[0]
                    }
                    BarFill {
                        objectName: "bar"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        level: column.day.level || 0
                        barHeight: column.barHeight
                        limit: chart.track
                        order: column.index
                        progress: chart.opened
                        clock: chart.clock
                        reduced: chart.reduced
                    }
                }
                Text {
                    id: letter
                    objectName: "letter"
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: column.day.letter || ""
                    font: Fonts.system(9.5, column.day.today ? Font.Bold : Font.Medium)
                    color: column.letterColor
                    opacity: column.highlighted ? 0 : 1
                    Behavior on opacity {
                        NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad }
                    }
                    Accessible.ignored: true
                }
                Text {
                    objectName: "duration"
                    anchors.centerIn: letter
                    text: column.day.duration || ""
                    font: Fonts.system(9.5, Font.Medium)
                    color: Theme.inkBody
                    opacity: column.highlighted ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad }
                    }
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: chart.hovered = column.day.date
                    onExited: if (chart.hovered === column.day.date) chart.hovered = null
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: (day.name || "") + ", " + (day.duration || "")
            }
        }
    }
}
