#pragma once
// The login window answered as a person would. For tests that link the users module.

#include "kit/ModalScript.h"
#include "kit/Wait.h"

#include "users/Acces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace vz::test {

// Picks the user, types the password, ticks the box if asked, presses "Acceptar" and waits
// (bounded) until the window has closed itself.
inline ModalScript::Step entrar(
    const QString &nom, const QString &contrasenya, bool recordar = false)
{
    return [=](QDialog &d) {
        auto &acces = dynamic_cast<TfrAcces &>(d);
        acces.DBL->setCurrentIndex(acces.DBL->findText(nom));
        acces.Edit1->clear();
        QTest::keyClicks(acces.Edit1, contrasenya);
        acces.CheckBox1->setChecked(recordar);
        QTest::mouseClick(acces.Button1, Qt::LeftButton);
        ESPERAR(!d.isVisible(), 20000);
        return d.result();
    };
}

// Leaves with "Sortir".
inline ModalScript::Step sortir()
{
    return [](QDialog &d) {
        QTest::mouseClick(dynamic_cast<TfrAcces &>(d).Button2, Qt::LeftButton);
        return d.result();
    };
}

} // namespace vz::test
