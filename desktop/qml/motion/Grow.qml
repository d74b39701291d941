import QtQuick

// A bar springing up to `height` (at most `limit`), 0.03 s later per order.
Item {
    property real progress: 1
    property real barHeight: 0
    property real limit: 1e9
    property int order: 0
    property real clock: 0
    property bool reduced: Motion.reduced
    readonly property real full: Math.min(barHeight, limit)
    readonly property real grown: {
        if (clock <= 0) return full
        let f = progress - Math.floor(progress)
        if (f === 0) f = 1
        const e = (clock * f - 0.03 * order) * 2
        if (e <= 0) return reduced ? full : 0
        if (e >= 1 || reduced) return full
        const s = 1 - (1 - e) * Math.cos(2.6 * Math.PI * e) * Math.exp(-5.5 * e)
        return Math.min(s * barHeight, limit)
    }
    implicitHeight: grown
    clip: true
}
