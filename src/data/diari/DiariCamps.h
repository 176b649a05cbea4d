#pragma once
// Field names of the day-book tables, shared by the day's load and its save-back.

#include <QString>

namespace vz::diari {

inline const QString kHora = QStringLiteral("Hora");
inline const QString kNota = QStringLiteral("Nota");
inline const QString kColor = QStringLiteral("Color");
inline const QString kAvis = QStringLiteral("Avis");
inline const QString kUsuari = QStringLiteral("Usuari");
inline const QString kDia = QStringLiteral("Dia");
inline const QString kCom1 = QStringLiteral("Com1");
inline const QString kCom2 = QStringLiteral("Com2");
inline const QString kAvis1 = QStringLiteral("Avis1");
inline const QString kAvis2 = QStringLiteral("Avis2");

} // namespace vz::diari
