import QtQuick

// Reveals its content from the leading edge: only the first `fraction` of its width shows.
Item {
    id: wipe
    property real fraction: 1
    default property alias content: mask.data
    implicitWidth: mask.childrenRect.width
    implicitHeight: mask.childrenRect.height
    Item {
        id: mask
        width: wipe.width * Math.max(0, Math.min(1, wipe.fraction))
        height: wipe.height
        clip: true
    }
}
