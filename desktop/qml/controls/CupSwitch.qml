import QtQuick
import TovoUI

// The cup beside the main switch: full while on; hovering an empty cup shows a hint of
// liquid once per hover; the steam rises only while the panel is shown and on.
PressStyle {
    id: cupSwitch
    property string title
    property bool isOn: false
    property bool isVisible: true
    signal toggle()
    property real fill: isOn ? 1 : 0
    property bool hintArmed: true
    readonly property real target: isOn ? 1 : (hovered && hintArmed ? 0.14 : 0)
    property real steam: 0.3
    pressScale: 0.94
    // The main switch beside it is the control for the keyboard and assistive technology.
    Accessible.ignored: true
    activeFocusOnTab: false

    onTargetChanged: {
        fillAnimation.stop()
        fillAnimation.to = target
        fillAnimation.duration = Motion.reduced ? 150 : (target === 0.14 ? 300 : 750)
        fillAnimation.easing.type = Motion.reduced || target === 0.14 ? Easing.OutQuad : Easing.OutBack
        fillAnimation.start()
    }
    onHoveredChanged: if (!hovered) hintArmed = true
    onActivated: { hintArmed = false; toggle() }

    NumberAnimation { id: fillAnimation; target: cupSwitch; property: "fill" }
    Timer {
        // Ten frames a second, only while it can be seen: the wisps take 8 s to rise, and
        // every frame redraws the panel, which is what the shown panel's idle CPU is made of.
        interval: 100
        repeat: true
        running: cupSwitch.isOn && cupSwitch.isVisible && !Motion.reduced
        onTriggered: cupSwitch.steam = (Date.now() / 1000 * 0.125) % 1
    }
    Row {
        spacing: 7
        CupView {
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -1.25
            side: 16
            fill: cupSwitch.fill
            steam: Motion.reduced ? 0.3 : cupSwitch.steam
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: cupSwitch.title
            font: Fonts.system(13, Font.DemiBold)
            color: Theme.ink
        }
    }
}
