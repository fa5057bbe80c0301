// A Pro dialog on the X session, answered with real keys: the password
// dialog takes what is typed once it is mapped and active.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include "pro/ProDlgs.h"

namespace {

TEST(ProDialogsX11, PasswordDialogTakesTypedKeys)
{
    // Once the form is on the screen and has the keyboard, xdotool types
    // into it; a form that never gets there fails the test after 20 s.
    bool sent = false;
    QElapsedTimer waited;
    waited.start();
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TPasswordForm*>(QApplication::activeModalWidget());
        if (sent || !form)
            return;
        if (waited.elapsed() > 20000) {
            ADD_FAILURE() << "the password form was not mapped and active within 20 s";
            form->close();
            sent = true;
            return;
        }
        if (!form->isVisible() || QApplication::activeWindow() != form || !form->PasswordEdit->hasFocus())
            return;
        sent = true;
        QProcess::startDetached("xdotool", {"type", "--delay", "30", "open sesame"});
        QTimer::singleShot(0, [form] {
            // Enter only after the text is there, so the OK button is live.
            auto* poll = new QTimer(form);
            poll->setInterval(20);
            QObject::connect(poll, &QTimer::timeout, [form, poll] {
                if (form->PasswordEdit->text() == "open sesame") {
                    poll->stop();
                    QProcess::startDetached("xdotool", {"key", "Return"});
                }
            });
            poll->start();
        });
    });
    timer.start();
    QString password;
    const bool ok = PasswordDialog("Vault", password);
    timer.stop();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(ok);
    EXPECT_EQ(password, "open sesame");
}

}  // namespace
