#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "core/design/HistoryState.h"

namespace tovo::desktop {

// The history views' window on the model: the state as properties, each with its own change
// signal so that a tick that moves only today's total repaints only what shows it.
class HistoryBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList week READ week NOTIFY weekChanged)
    Q_PROPERTY(QVariantList grid READ grid NOTIFY gridChanged)
    Q_PROPERTY(QStringList rowLetters READ rowLetters NOTIFY gridChanged)
    Q_PROPERTY(int gridWeeks READ gridWeeks CONSTANT)
    Q_PROPERTY(QString weekTotal READ weekTotal NOTIFY totalsChanged)
    Q_PROPERTY(QString gridTotal READ gridTotal NOTIFY totalsChanged)
    Q_PROPERTY(QString allTime READ allTime NOTIFY totalsChanged)
    Q_PROPERTY(double sessionCount READ sessionCount NOTIFY totalsChanged)
    // Moves on with every change, for bindings that call daySummary().
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit HistoryBridge(QObject* parent = nullptr);

    void setState(const HistoryState& state);
    const HistoryState& state() const { return state_; }

    QVariantList week() const { return week_; }
    QVariantList grid() const { return grid_; }
    QStringList rowLetters() const { return rowLetters_; }
    int gridWeeks() const;
    QString weekTotal() const { return QString::fromStdString(state_.weekTotal); }
    QString gridTotal() const { return QString::fromStdString(state_.gridTotal); }
    QString allTime() const { return QString::fromStdString(state_.allTime); }
    double sessionCount() const { return static_cast<double>(state_.sessionCount); }
    int revision() const { return revision_; }

    Q_INVOKABLE QString daySummary(double date) const;

signals:
    void weekChanged();
    void gridChanged();
    void totalsChanged();
    void revisionChanged();

private:
    HistoryState state_;
    QVariantList week_;
    QVariantList grid_;
    QStringList rowLetters_;
    int revision_ = 0;
};

}  // namespace tovo::desktop
