pragma Singleton
import QtQuick

// The desktop's font families at the interface's sizes.
QtObject {
    readonly property string family: Qt.application.font.family
    readonly property font menuRow: Qt.application.font
    readonly property font controlSmall: Qt.font({ family: family, pixelSize: 11 })
    readonly property font micro: Qt.font({ family: "monospace", pixelSize: 9,
                                            weight: Font.Medium, letterSpacing: 0.8 })
    function system(size, weight) {
        return Qt.font({ family: family, pixelSize: size, weight: weight === undefined ? Font.Normal : weight })
    }
}
