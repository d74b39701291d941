import QtQuick
import TovoUI

// A tool tip in the panel's colours, shown a moment after `shown` turns true and gone as soon as
// it turns false. Declared inside the item it speaks of; drawn over the whole window, above that
// item (below it when there is no room above) and inside the window's edges. Plain Qt Quick: a
// controls module for one bubble would cost the panel megabytes for as long as it runs.
Item {
    id: tip
    property bool shown: false
    property string text
    readonly property bool open: bubble.visible
    readonly property int delay: 600

    readonly property Item owner: parent
    readonly property int margin: 6
    readonly property int gap: 3

    function place() {
        const area = bubble.parent
        if (!area || !owner) return
        const top = owner.mapToItem(area, owner.width / 2, 0)
        const bottom = owner.mapToItem(area, 0, owner.height)
        bubble.x = Math.max(margin, Math.min(top.x - bubble.width / 2, area.width - bubble.width - margin))
        const above = top.y - gap - bubble.height
        bubble.y = above >= margin ? above : Math.min(bottom.y + gap, area.height - bubble.height - margin)
    }

    Timer {
        interval: tip.delay
        running: tip.shown && tip.text.length > 0 && tip.visible
        onTriggered: {
            tip.place()
            bubble.up = true
            fadeIn.restart()
        }
    }
    onShownChanged: if (!shown) bubble.up = false

    Rectangle {
        id: bubble
        objectName: "hoverTip"
        property bool up: false
        parent: tip.Window.contentItem
        z: 1000
        visible: up && tip.visible && tip.text.length > 0
        width: Math.min(label.implicitWidth, 260 - 2 * label.x) + 2 * label.x
        height: label.implicitHeight + 2 * label.y
        color: Theme.panelAlt
        border.color: Theme.line
        radius: 4
        onWidthChanged: if (visible) tip.place()
        onHeightChanged: if (visible) tip.place()
        Accessible.role: Accessible.ToolTip
        Accessible.name: tip.text

        Text {
            id: label
            x: 6
            y: 4
            width: bubble.width - 2 * x
            text: tip.text
            font: Fonts.controlSmall
            color: Theme.ink
            wrapMode: Text.WrapAnywhere
        }

        NumberAnimation {
            id: fadeIn
            target: bubble
            property: "opacity"
            from: 0
            to: 1
            duration: Motion.duration(0.15)
            easing.type: Easing.OutQuad
        }
    }
}
