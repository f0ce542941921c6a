#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace plicato::test {

// What a widget answered to a drag from another window that entered it and was dropped.
struct DropAnswer {
    bool entered = false;  // the drag was accepted when it entered
    bool dropped = false;  // the drop was accepted
    Qt::DropAction action = Qt::IgnoreAction;
};

// Sends target a drag carrying data entering it and then the drop, as a file manager
// does. Whatever the widget does later (queued) has not run yet when this returns.
inline DropAnswer dropOn(QWidget* target, const QMimeData& data)
{
    const QPoint at(10, 10);
    DropAnswer answer;
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    answer.entered = enter.isAccepted();
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    answer.dropped = drop.isAccepted();
    answer.action = drop.dropAction();
    return answer;
}

}  // namespace plicato::test
