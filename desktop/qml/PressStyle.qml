import QtQuick

// A plain button whose content shrinks to `pressScale` while pressed (not under reduced
// motion). The whole content is the hit area.
MouseArea {
    id: area
    property real pressScale: 0.96
    property bool reduced: Tovo.reduceMotion
    readonly property alias hovered: area.containsMouse
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    scale: pressed && !reduced ? pressScale : 1
    Behavior on scale {
        enabled: !area.reduced
        NumberAnimation { duration: 90; easing.type: Easing.OutQuad }
    }
}
