// Answers the modal forms that come up while a dialog runs: each new one is
// handed to the next step, which sends it keys.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace protest {

using TStep = std::function<void(QWidget* Form)>;

// Runs Run while Steps answer the modal forms in the order they appear.
inline void DriveModal(const std::vector<TStep>& Steps, const std::function<void()>& Run)
{
    size_t next = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("driven").toBool() || next >= Steps.size())
            return;
        w->setProperty("driven", true);
        Steps[next++](w);
    });
    timer.start();
    Run();
    timer.stop();
    EXPECT_EQ(next, Steps.size()) << "forms answered";
}

// A key pressed and released on the form's focused control (the form when
// none has the focus); keys it does not take go on to the form.
inline void Key(QWidget* Form, int KeyCode, const QString& Text = {})
{
    QWidget* target = Form->focusWidget() ? Form->focusWidget() : Form;
    QKeyEvent press(QEvent::KeyPress, KeyCode, Qt::NoModifier, Text);
    QApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, KeyCode, Qt::NoModifier, Text);
        QApplication::sendEvent(target, &release);
    }
}

inline void Type(QWidget* Form, const QString& Text)
{
    for (QChar c : Text)
        Key(Form, c.toUpper().unicode(), QString(c));
}

}  // namespace protest
