pragma ComponentBehavior: Bound
import QtQuick
import TovoUI

// The weekly schedule: its switch, and the editor of its days and hours, folded away while
// the schedule is off.
Column {
    id: section
    // The schedule bridge, and the model bridge for the fields' edits; without the
    // first the section shows nothing.
    property var schedule: null
    property var bridge: null
    readonly property bool scheduleOn: section.schedule ? section.schedule.scheduleEnabled : false
    // Only grows; each step plays the glyph's wake.
    property int wakes: 0
    visible: section.schedule !== null
    spacing: 0

    Row {
        id: header
        width: section.width
        spacing: 9
        Item {
            width: 16
            height: 15
            anchors.verticalCenter: parent.verticalCenter
            GlyphView {
                objectName: "scheduleGlyph"
                anchors.centerIn: parent
                glyph: "schedule"
                side: 15
                wakes: section.wakes
                rising: section.scheduleOn
                color: section.scheduleOn ? Theme.accent : Theme.inkLabel
                Behavior on color { ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }
            }
        }
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            text: "Schedule"
            font: Fonts.menuRow
            color: Theme.inkBody
        }
        Item {
            width: Math.max(8, header.width - 16 - title.width - scheduleSwitch.width - 3 * header.spacing)
            height: 1
        }
        MiniSwitch {
            id: scheduleSwitch
            objectName: "scheduleSwitch"
            anchors.verticalCenter: parent.verticalCenter
            title: "Schedule"
            checked: section.scheduleOn
            onToggled: (value) => {
                if (!Motion.reduced) section.wakes += 1
                section.schedule.setScheduleEnabled(value)
            }
        }
    }

    Unfold {
        objectName: "scheduleEditor"
        width: section.width
        fraction: section.scheduleOn ? 1 : 0
        Behavior on fraction {
            enabled: !Motion.reduced
            NumberAnimation { duration: 250; easing.type: Easing.OutQuad }
        }
        Column {
            id: editor
            width: parent.width
            topPadding: 12
            spacing: 10
            enabled: section.scheduleOn
            Accessible.ignored: !section.scheduleOn
            opacity: section.scheduleOn ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.duration(0.2); easing.type: Easing.OutQuad } }

            Row {
                id: dayRow
                width: editor.width
                spacing: 7
                Repeater {
                    model: section.schedule ? section.schedule.week : []
                    DayChip {
                        required property var modelData
                        objectName: "day" + modelData.index
                        width: (dayRow.width - 6 * dayRow.spacing) / 7
                        height: 30
                        letter: modelData.letter
                        name: modelData.name
                        isOn: section.schedule ? section.schedule.days.indexOf(modelData.index) >= 0 : false
                        onToggle: section.schedule.setDay(modelData.index, !isOn)
                    }
                }
            }

            Row {
                spacing: 4
                ClockField {
                    schedule: section.schedule
                    bridge: section.bridge
                    objectName: "startField"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Start"
                    minutes: section.schedule ? section.schedule.start : 0
                    lower: 0
                    upper: section.schedule ? section.schedule.end - 30 : 1410
                    onEdited: (value) => section.schedule.setStart(value)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "to"
                    font: Fonts.controlSmall
                    color: Theme.inkLabel
                }
                ClockField {
                    schedule: section.schedule
                    bridge: section.bridge
                    objectName: "endField"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "End"
                    minutes: section.schedule ? section.schedule.end : 1440
                    lower: section.schedule ? section.schedule.start + 30 : 30
                    upper: 1440
                    onEdited: (value) => section.schedule.setEnd(value)
                }
            }
        }
    }
}
