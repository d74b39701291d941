import QtQuick

// The day chip's wobble: a short swell and tilt as `progress` runs through a whole step.
Column {
    id: stamp
    property real progress: 1
    readonly property real bump: {
        const p = progress - Math.floor(progress)
        return p > 0 && p < 1 ? (1 - p) * Math.sin(Math.pow(p, 0.6) * Math.PI) : 0
    }
    transform: [
        Scale {
            origin.x: stamp.width / 2; origin.y: stamp.height / 2
            xScale: 1 + 0.12 * stamp.bump; yScale: xScale
        },
        Rotation {
            origin.x: stamp.width / 2; origin.y: stamp.height / 2
            angle: -2.6 * stamp.bump
        }
    ]
}
