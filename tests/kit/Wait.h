#pragma once
// Waits at most `ms` for the condition; a timeout fails the test at the place of the call.
// Unlike QTRY_VERIFY it returns nothing, so it also serves inside a dialog's answer.

#include <QTest>

#define ESPERAR(condition, ms)                                                                     \
    QTest::qVerify(QTest::qWaitFor([&] { return bool(condition); }, ms), #condition, "timed out",  \
        __FILE__, __LINE__)
