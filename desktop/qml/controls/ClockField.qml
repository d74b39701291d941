import QtQuick
import TovoUI

// A time of day as typed text. It commits on Return and when focus leaves, steps on the
// half-hour grid with the arrow keys, and never replaces text that is being typed: a new value
// from the model shows once the edit ends. The rules come from the schedule bridge.
Item {
    id: field
    // The schedule bridge, whose rules read and write the times, and the model bridge, whose
    // closing of the panel ends an edit.
    property var schedule: null
    property var bridge: null
    property int minutes: 0
    property int lower: 0
    property int upper: 1440
    property string title
    // The value the user set, already limited to lower...upper.
    signal edited(int minutes)
    readonly property bool editing: input.activeFocus
    readonly property bool hovering: pointer.hovered
    // Text typed since the last commit; while set, the model does not overwrite it.
    property bool typing: false
    readonly property alias text: input.text
    implicitWidth: 52
    implicitHeight: 22

    function clock(value) {
        return field.schedule ? field.schedule.clockText(value) : ""
    }
    function show(value) {
        input.text = clock(value)
        if (input.activeFocus) input.selectAll()
    }
    function commit() {
        typing = false
        const typed = field.schedule ? field.schedule.typedTime(input.text, lower, upper) : -1
        if (typed >= 0 && typed !== minutes) edited(typed)
        // The model answers later; until then the field shows what it will hold.
        show(typed >= 0 ? typed : minutes)
    }
    function step(direction, fromText) {
        if (!field.schedule) return
        const value = field.schedule.steppedTime(fromText ? input.text : "", minutes, direction,
                                                 lower, upper)
        typing = false
        if (value !== minutes) edited(value)
        show(value)
    }

    onMinutesChanged: if (!typing) show(minutes)
    // Closing the panel ends the edit as leaving the field does, and the next opening starts
    // with no field focused.
    Connections {
        target: field.bridge
        function onPanelDidClose() { if (input.activeFocus) input.focus = false }
    }
    Component.onCompleted: input.text = clock(minutes)

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Theme.hair
        opacity: field.hovering || field.editing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.5
        radius: 5
        color: "transparent"
        border.color: Theme.line
        border.width: 1
        opacity: field.editing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutQuad } }
    }
    HoverHandler { id: pointer; cursorShape: Qt.IBeamCursor }

    TextInput {
        id: input
        objectName: field.objectName ? field.objectName + "Input" : ""
        anchors.fill: parent
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        font: Fonts.digits(13)
        color: Theme.ink
        selectionColor: Theme.accentFill
        selectedTextColor: Theme.onAccent
        selectByMouse: true
        activeFocusOnTab: true
        opacity: enabled ? 1 : 0.5

        onTextEdited: field.typing = true
        onActiveFocusChanged: {
            if (activeFocus) {
                selectAll()
            } else if (field.typing) {
                field.commit()
            } else {
                input.text = field.clock(field.minutes)
            }
        }
        // Escape drops what was typed and leaves the field, to the row that holds it, so that
        // a second Escape reaches the panel and closes it.
        Keys.onEscapePressed: {
            field.typing = false
            input.text = field.clock(field.minutes)
            field.parent.forceActiveFocus()
        }
        Keys.onReturnPressed: field.commit()
        Keys.onEnterPressed: field.commit()
        Keys.onUpPressed: field.step(1, true)
        Keys.onDownPressed: field.step(-1, true)

        Accessible.role: Accessible.SpinBox
        Accessible.name: field.title
        Accessible.description: field.clock(field.minutes)
        Accessible.focusable: true
        Accessible.onIncreaseAction: field.step(1, false)
        Accessible.onDecreaseAction: field.step(-1, false)
    }
}
