import QtQuick

// A plain button whose content shrinks to `pressScale` while pressed (not under reduced
// motion). The whole content is the hit area. It takes Tab focus and answers Space and
// Return; views react to `activated`, which both the pointer and the keyboard send.
MouseArea {
    id: area
    property real pressScale: 0.96
    property bool reduced: Motion.reduced
    property int focusReason: Qt.OtherFocusReason
    readonly property alias hovered: area.containsMouse
    signal activated()
    // The content sits in its own item so that the focus ring does not count in its size.
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    activeFocusOnTab: enabled && visible
    scale: pressed && !reduced ? pressScale : 1
    Behavior on scale {
        enabled: !area.reduced
        NumberAnimation { duration: 90; easing.type: Easing.OutQuad }
    }
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: if (enabled) activated()
    onClicked: activated()
    onPressed: focusReason = Qt.MouseFocusReason
    onActiveFocusChanged: if (!activeFocus) focusReason = Qt.OtherFocusReason
    Keys.onSpacePressed: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Item {
        id: holder
        anchors.fill: parent
    }
    FocusRing {}
}
