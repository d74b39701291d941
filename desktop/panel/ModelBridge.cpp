/*
 * Carries state to the views and their requests back. setState() replaces the whole PanelState and
 * announces it with one signal, and the text getters convert from it on each read. Each action
 * method calls its function in actions_, and does nothing if that function is empty.
 */
#include "desktop/panel/ModelBridge.h"

namespace tovo::desktop {

ModelBridge::ModelBridge(PanelActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

void ModelBridge::setState(const PanelState& state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
}

void ModelBridge::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    emit isOpenChanged();
}

QString ModelBridge::sessionTime() const {
    return QString::fromStdString(state_.sessionTime());
}

QString ModelBridge::statusLine() const {
    return QString::fromStdString(state_.statusLine());
}

QString ModelBridge::keepAwakeCause() const {
    return QString::fromStdString(state_.keepAwakeCause());
}

QString ModelBridge::keepAwakeDetail() const {
    return QString::fromStdString(state_.keepAwakeDetail());
}

void ModelBridge::toggle() {
    if (actions_.toggle) actions_.toggle();
}

void ModelBridge::setEnabled(bool enabled) {
    // The only action is a flip, so it is asked for only when the wanted value differs. state_ is
    // not touched here: it changes with the next setState().
    if (enabled != state_.isEnabled) toggle();
}

void ModelBridge::showAbout() {
    if (actions_.showAbout) actions_.showAbout();
}

void ModelBridge::quit() {
    if (actions_.quit) actions_.quit();
}

void ModelBridge::recheckPulse() {
    if (actions_.recheckPulse) actions_.recheckPulse();
}

void ModelBridge::closePanel() {
    if (actions_.closePanel) actions_.closePanel();
}

}  // namespace tovo::desktop
