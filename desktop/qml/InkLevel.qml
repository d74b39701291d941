import QtQuick

// How strongly ink is laid on, strongest first.
QtObject {
    enum Level { Strong, Body, Label, Faint }
}
