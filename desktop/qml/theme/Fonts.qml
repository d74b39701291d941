pragma Singleton
import QtQuick

// The desktop's font families at the interface's sizes.
QtObject {
    // The application's font, which the tools' type information does not list.
    readonly property string family: Qt.application.font.family // qmllint disable
    readonly property font menuRow: Qt.application.font // qmllint disable
    readonly property font controlSmall: Qt.font({ family: family, pixelSize: 11 })
    readonly property font micro: Qt.font({ family: "monospace", pixelSize: 9,
                                            weight: Font.Medium, letterSpacing: 0.8 })
    function system(size, weight) {
        return Qt.font({ family: family, pixelSize: size, weight: weight === undefined ? Font.Normal : weight })
    }

    // Numbers that change in place (the stopwatch, the summary, the clock fields) keep their
    // width only with digits of one width. Qt 6.4 cannot ask a font for its tabular figures,
    // so they take the desktop's family when its digits already are, else a common sans family
    // whose digits are, else monospace.
    readonly property string digitFamily: tabularFamily()
    function digits(size, weight) {
        return Qt.font({ family: digitFamily, pixelSize: size,
                         weight: weight === undefined ? Font.Normal : weight })
    }

    property FontMetrics probe: FontMetrics {}
    function hasTabularDigits(candidate, installed) {
        // A family that is not installed would be measured in some other one.
        if (candidate !== family && installed.indexOf(candidate) < 0) return false
        probe.font = Qt.font({ family: candidate, pixelSize: 40 })
        const width = probe.advanceWidth("0")
        for (const digit of "123456789") {
            if (Math.abs(probe.advanceWidth(digit) - width) > 0.01) return false
        }
        return true
    }
    function tabularFamily() {
        const candidates = [family, "Noto Sans", "DejaVu Sans", "Liberation Sans", "Ubuntu",
                            "Roboto", "Open Sans", "Source Sans 3"]
        const installed = Qt.fontFamilies()
        for (const candidate of candidates) {
            if (hasTabularDigits(candidate, installed)) return candidate
        }
        return "monospace"
    }
}
