import QtQuick

// A block appearing as the panel opens: it fades in and rises 4 points over 0.3 s, 0.04 s
// later per order; reduced, every block only fades, together, over the whole clock.
Column {
    id: entrance
    property real progress: 1
    property int order: 0
    property real clock: 0
    property bool reduced: Motion.reduced
    readonly property real fraction: {
        const f = progress - Math.floor(progress)
        return f === 0 ? 1 : f
    }
    readonly property real eased: {
        const d = reduced ? clock : 0.3
        if (!(clock > 0 && d > 0)) return 1
        const t = clock * fraction
        return Math.max(0, Math.min(1, (t - (reduced ? 0 : 0.04 * order)) / d))
    }
    readonly property real hidden: Math.pow(1 - eased, 3)
    opacity: 1 - hidden
    transform: Translate { y: entrance.hidden * (entrance.reduced ? 0 : 4) }
}
