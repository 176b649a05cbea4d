#pragma once
// The test kit's data fixture with the shipped report layouts, one user's day, and the report
// module.

#include "core/FitxerIni.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "reports/AuxReport.h"
#include "reports/DiagImprimir.h"
#include "reports/InfDiari.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QTime>

#include <memory>

namespace vz::test {

inline const QDate kDia(2025, 12, 31); // a Wednesday
inline constexpr int kBerta = 3;
// 98 characters: wider than the note's column.
inline const QString kNotaLlarga
    = QString::fromUtf8("Cal dur l'informe trimestral a la gestoria abans de divendres, perquè la "
                        "reunió comença a les deu.");
// The RTF export's own control word, as a note's text.
inline const QString kNotaRtf = QStringLiteral("Mida dpxsize i \\dpxsize12 de la nota");
inline const QString kComentari1 = QStringLiteral("Tancament del trimestre");
inline const QString kComentari2 = QString::fromUtf8("Trucar a l'assessoria després de dinar");

struct ReportsFixture : DataFixture
{
    std::unique_ptr<TAuxReport> aux;

    ReportsFixture()
    {
        program.copyFromProgram(QStringLiteral("Aaux.arf"));
        program.writeHours(QStringList { "09:00", "10:00", "11:00", "12:00" });

        addUser(kBerta, QStringLiteral("Berta Sala"));
        addRow(kDia, "09:00", "Reunió de departament", 0x0000FF); // red
        addRow(kDia, "10:00", "Trucar al gestor", 0x008000); // green
        addRow(kDia, "11:30", "Pressupost & {factures}", 0);
        addRow(kDia, "12:00", kNotaLlarga.toUtf8().constData(), 0);
        addRow(kDia, "12:30", kNotaRtf.toUtf8().constData(), 0);
        sql(R"(insert into "Cometaris" values (?, ?, ?, ?, 'N', 'N'))",
            { kBerta, kDia, kComentari1, kComentari2 });

        open();
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
        dades->CarregarDia();
        aux = std::make_unique<TAuxReport>(program.path() + u'/');
    }
    ~ReportsFixture()
    {
        aux.reset();
        close();
    }

    void addRow(const QDate &day, const char *hora, const char *nota, int color)
    {
        addLine(kBerta, day, QTime::fromString(QLatin1String(hora), "hh:mm"),
            QString::fromUtf8(nota), color);
    }

    // The weekly report's datasets and titles for the week from `monday`, as its window sets
    // them.
    void week(const QDate &monday)
    {
        UsuariInfSet = QStringLiteral("Berta Sala");
        IniciInfSet = monday;
        for (CachedDataset *ds : { dades->sdInfSetmanal1.get(), dades->sdInfSetmanal2.get() }) {
            ds->setParam(QStringLiteral("DiaI"), monday);
            ds->setParam(QStringLiteral("DiaF"), monday.addDays(6));
            ds->setParam(QStringLiteral("Usuari"), kBerta);
        }
    }
};

// A day book of `rows` lines, enough for several pages.
inline ReportConnection longDay(int rows)
{
    ReportConnection c;
    c.rowCount = [rows] { return rows; };
    c.value = [](int row, const QString &field) -> QVariant {
        if (field == QLatin1String("Hora"))
            return QTime(0, 0).addSecs(row * 60);
        if (field == QLatin1String("Nota"))
            return QStringLiteral("Nota %1").arg(row + 1);
        return 0x800000; // navy
    };
    return c;
}

// Answers the print dialog: in save mode it picks `file` in the file dialog first; a
// `first` of 0 keeps the whole report.
inline void answerPrintDialog(ModalScript &script, const QString &file, int first = 0, int last = 0)
{
    script.then([file, first, last](QDialog &d) {
        auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
        const QString folder = qEnvironmentVariable("VUZEDA_SCREENSHOTS");
        if (!folder.isEmpty())
            dialog.grab().save(folder + QStringLiteral("/dialeg-imprimir-%1.png").arg(ModeDialeg));
        if (!file.isEmpty())
            dialog.Button1Click();
        if (first > 0) {
            dialog.edMin->setText(QString::number(first));
            dialog.edMax->setText(QString::number(last));
            dialog.rbPagines->setChecked(true);
        }
        dialog.Button2Click();
        return int(QDialog::Accepted);
    });
    if (!file.isEmpty())
        script.then(ModalScript::chooseFile(file));
}

// Runs an outside program; its standard output, or a failed test.
inline QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        qWarning() << program << "did not finish";
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace vz::test
