pragma ComponentBehavior: Bound
import QtQuick
import TovoUI

// The last weeks, one column per week and one cell per day in the heat of its total. The
// pointer names the day under it; today and the hovered day carry a ring.
Item {
    id: grid
    // The hovered day's date, or null.
    property var hovered: null
    property real cell: 8
    property real gap: 1.84
    // Each week's days as {date, level, today, future}, oldest first.
    property var columns: []
    // A letter for each row, or "".
    property var rowLetters: []
    property int weeks: 26
    readonly property real step: cell + gap
    readonly property real drawingWidth: Math.max(0, step * columns.length - gap)
    readonly property color todayRing: hovered === null ? Theme.accent : Theme.ink
    implicitWidth: 10 + 4 + drawingWidth
    implicitHeight: step * 7 - gap

    // The day at a point of the cells' own coordinates: null in no column or row, and for a
    // day still to come.
    function dayAt(x, y) {
        const c = Math.floor(x / step)
        const r = Math.floor(y / step)
        if (r < 0 || r > 6 || c < 0 || c >= columns.length) return null
        const column = columns[c]
        if (r >= column.length) return null
        return column[r].future ? null : column[r].date
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: "Last " + grid.weeks + " weeks"

    Row {
        spacing: 4
        Column {
            spacing: grid.gap
            Repeater {
                model: 7
                Text {
                    required property int index
                    width: 10
                    height: grid.cell
                    text: grid.rowLetters[index] || ""
                    font: Fonts.system(7.5, Font.Medium)
                    color: Theme.inkLabel
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
        Canvas {
            id: cells
            objectName: "gridCells"
            width: grid.drawingWidth
            height: grid.implicitHeight
            renderStrategy: Canvas.Immediate
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const columns = grid.columns
                const step = grid.step
                const size = grid.cell
                for (let c = 0; c < columns.length; ++c) {
                    const column = columns[c]
                    for (let r = 0; r < column.length && r < 7; ++r) {
                        const day = column[r]
                        if (day.future) continue
                        const x = step * c
                        const y = step * r
                        ctx.fillStyle = Theme.heatRamp[day.level]
                        ctx.beginPath()
                        ctx.roundedRect(x, y, size, size, 2, 2)
                        ctx.fill()
                        const ring = day.today ? grid.todayRing
                                   : (day.date === grid.hovered ? Theme.ink : null)
                        if (ring === null) continue
                        ctx.strokeStyle = ring
                        ctx.lineWidth = 1
                        ctx.beginPath()
                        ctx.roundedRect(x + 0.5, y + 0.5, size - 1, size - 1, 1.5, 1.5)
                        ctx.stroke()
                    }
                }
            }
            MouseArea {
                id: pointer
                objectName: "gridHover"
                anchors.fill: parent
                hoverEnabled: true
                // Continuous: every reading of the pointer, entering and leaving included.
                function follow() {
                    grid.hovered = containsMouse ? grid.dayAt(mouseX, mouseY) : null
                }
                onMouseXChanged: follow()
                onMouseYChanged: follow()
                onContainsMouseChanged: follow()
            }
        }
    }

    onColumnsChanged: cells.requestPaint()
    onHoveredChanged: cells.requestPaint()
    Connections {
        target: Theme
        function onAppearanceChanged() { cells.requestPaint() }
    }
}
