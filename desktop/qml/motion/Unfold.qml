import QtQuick

// Holds one child at its own height and shows `fraction` of it from the top, rounded to whole
// points; callers animate `fraction` to fold the child away from the bottom up. Folded, the
// child takes no input and is hidden from assistive technology.
Item {
    id: unfold
    property real fraction: 1
    default property alias content: holder.data
    readonly property Item child: holder.children.length > 0 ? holder.children[0] : null
    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? Math.round(fraction * child.implicitHeight) : 0
    height: implicitHeight
    clip: true
    enabled: fraction > 0.999
    Item {
        id: holder
        width: unfold.width
        height: unfold.child ? unfold.child.implicitHeight : 0
        // Folded away entirely, it leaves the accessible tree and the Tab chain.
        visible: unfold.fraction > 0
    }
}
