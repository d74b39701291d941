pragma Singleton
import QtQuick

// The colour tokens, each resolved for the desktop's appearance, and the ink levels.
QtObject {
    property bool dark: false
    property bool reduceMotion: false

    function hex(rgb, alpha) {
        return Qt.rgba(((rgb >> 16) & 255) / 255, ((rgb >> 8) & 255) / 255, (rgb & 255) / 255,
                       alpha === undefined ? 1 : alpha)
    }
    function pick(light, darkValue) { return dark ? darkValue : light }

    readonly property color panel: pick(hex(0xF5F4F0), hex(0x191917))
    readonly property color panelAlt: pick(hex(0xE8E6E0), hex(0x24231F))
    readonly property color ink: pick(hex(0x1D1C1A), hex(0xF1EFEA))
    readonly property color tovo: pick(hex(0x4D6A1C), hex(0xA9C25D))
    readonly property color tovoFill: pick(hex(0x5F7D1C), hex(0x8FAE3E))
    readonly property color inkOnTovo: pick(hex(0xFFFFFF), hex(0x1D1C1A))
    readonly property color matcha: hex(0x8FAE3E)
    readonly property color froth: hex(0xC3D68A)
    readonly property color alarm: pick(hex(0xB8402F), hex(0xE0705C))
    readonly property color line: pick(hex(0x1D1C1A, 0.13), hex(0xF1EFEA, 0.14))
    readonly property color hair: pick(hex(0x1D1C1A, 0.07), hex(0xF1EFEA, 0.08))
    readonly property color inkBody: inkAt(InkLevel.Body)
    readonly property color inkLabel: inkAt(InkLevel.Label)
    readonly property color inkFaint: inkAt(InkLevel.Faint)

    // The ink at a level (InkLevel.Strong is the ink itself).
    function inkAt(level) {
        const alphas = [[1, 1], [0.86, 0.74], [0.66, 0.56], [0.45, 0.34]]
        const alpha = alphas[Math.max(0, Math.min(3, level))][dark ? 1 : 0]
        return pick(hex(0x1D1C1A, alpha), hex(0xF1EFEA, alpha))
    }

    // The heat ramp of the history views, from an empty day to the fullest.
    readonly property var heatRamp: dark
        ? [hex(0xF1EFEA, 0.07), hex(0x333D22), hex(0x4E6029), hex(0x6E8A32), hex(0x8FAE3E)]
        : [hex(0x1D1C1A, 0.07), hex(0xD6DFBD), hex(0xB3C687), hex(0x88A350), hex(0x5F7D1C)]
    function heat(level) { return heatRamp[Math.max(0, Math.min(4, level))] }

    // Reduced, every named animation becomes an ease-out of 0.15 s.
    function duration(seconds) { return reduceMotion ? 150 : seconds * 1000 }
}
