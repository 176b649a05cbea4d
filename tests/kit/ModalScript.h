#pragma once
// Answers the program's modal boxes and dialogs in a test, in the order they come. A dialog
// that nobody expected fails the test at once and is closed, so a test fails instead of
// hanging; answers that were queued and never used fail it when the script goes.
// Outside a script, every test executable answers with unexpectedDialog (DefaultResponder.cpp).

#include "widgets/ModalSeam.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>

namespace vz::test {

class ModalScript
{
public:
    using Step = std::function<int(QDialog &)>;

    ModalScript()
    {
        ModalSeam::setResponder([this](QDialog &d) { return answer(d); });
    }
    ~ModalScript()
    {
        ModalSeam::setResponder(unexpectedDialog);
        if (!m_steps.empty())
            QTest::qFail(
                qPrintable(QStringLiteral("%1 queued answer(s) never used").arg(m_steps.size())),
                __FILE__, __LINE__);
    }
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    // "title|text" for message boxes, the object name for other dialogs.
    static QString describe(const QDialog &d)
    {
        if (auto *box = qobject_cast<const QMessageBox *>(&d))
            return box->windowTitle() + QLatin1Char('|') + box->text();
        return d.objectName();
    }

    static int unexpectedDialog(QDialog &d)
    {
        QTest::qFail(
            qPrintable(QStringLiteral("unexpected dialog: ") + describe(d)), __FILE__, __LINE__);
        return QDialog::Rejected;
    }

    ModalScript &then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }

    // Closes the dialog with the given result.
    static Step close(int result)
    {
        return [result](QDialog &) { return result; };
    }
    // Picks the file in a file dialog and accepts it.
    static Step chooseFile(const QString &path)
    {
        return [path](QDialog &d) {
            auto &dialog = dynamic_cast<QFileDialog &>(d);
            dialog.selectFile(path);
            return int(QDialog::Accepted);
        };
    }
    // Sends one key to the dialog's focused control, as a person would.
    static Step key(Qt::Key k, const QString &text = {})
    {
        return [k, text](QDialog &d) {
            QWidget *target = d.focusWidget() ? d.focusWidget() : &d;
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
            if (d.isVisible())
                QApplication::sendEvent(target, &release);
            return int(QDialog::Rejected);
        };
    }

    // Every box shown: "title|text" for message boxes, the object name for other dialogs.
    QStringList shown;
    QStringList unexpected;
    std::size_t pending() const { return m_steps.size(); }

private:
    int answer(QDialog &d)
    {
        const QString what = describe(d);
        shown << what;
        if (m_steps.empty()) {
            unexpected << what;
            QTest::qFail(
                qPrintable(QStringLiteral("unexpected dialog: ") + what), __FILE__, __LINE__);
            return QDialog::Rejected;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        return step(d);
    }

    std::deque<Step> m_steps;
};

} // namespace vz::test
