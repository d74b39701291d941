import TovoUI
pragma Singleton
import QtQuick

// The views' timing, after the desktop's wish for reduced motion.
QtObject {
    readonly property bool reduced: Theme.reduceMotion

    // Reduced, every named animation becomes an ease-out of 0.15 s.
    function duration(seconds) { return reduced ? 150 : seconds * 1000 }
}
