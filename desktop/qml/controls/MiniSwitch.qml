import QtQuick

// The small switch of the settings rows.
TovoSwitch {
    implicitWidth: 32
    implicitHeight: 18
}
