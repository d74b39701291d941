import QtQuick

// The weekly schedule: its switch, and the editor of its days and hours, folded away while
// the schedule is off.
Column {
    id: section
    readonly property bool scheduleOn: schedule ? schedule.scheduleEnabled : false
    // Only grows; each step plays the glyph's wake.
    property int wakes: 0
    visible: schedule !== null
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
                color: section.scheduleOn ? Tovo.tovo : Tovo.inkLabel
                Behavior on color { ColorAnimation { duration: Tovo.duration(0.2); easing.type: Easing.OutQuad } }
            }
        }
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            text: "Schedule"
            font: Fonts.menuRow
            color: Tovo.inkBody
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
                if (!Tovo.reduceMotion) section.wakes += 1
                schedule.setScheduleEnabled(value)
            }
        }
    }

    Unfold {
        objectName: "scheduleEditor"
        width: section.width
        fraction: section.scheduleOn ? 1 : 0
        Behavior on fraction {
            enabled: !Tovo.reduceMotion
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
            Behavior on opacity { NumberAnimation { duration: Tovo.duration(0.2); easing.type: Easing.OutQuad } }

            Row {
                id: dayRow
                width: editor.width
                spacing: 7
                Repeater {
                    model: schedule ? schedule.week : []
                    DayChip {
                        objectName: "day" + modelData.index
                        width: (dayRow.width - 6 * dayRow.spacing) / 7
                        height: 30
                        letter: modelData.letter
                        name: modelData.name
                        isOn: schedule ? schedule.days.indexOf(modelData.index) >= 0 : false
                        onToggle: schedule.setDay(modelData.index, !isOn)
                    }
                }
            }

            Row {
                spacing: 4
                ClockField {
                    objectName: "startField"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Start"
                    minutes: schedule ? schedule.start : 0
                    lower: 0
                    upper: schedule ? schedule.end - 30 : 1410
                    onEdited: (value) => schedule.setStart(value)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "to"
                    font: Fonts.controlSmall
                    color: Tovo.inkLabel
                }
                ClockField {
                    objectName: "endField"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "End"
                    minutes: schedule ? schedule.end : 1440
                    lower: schedule ? schedule.start + 30 : 30
                    upper: 1440
                    onEdited: (value) => schedule.setEnd(value)
                }
            }
        }
    }
}
