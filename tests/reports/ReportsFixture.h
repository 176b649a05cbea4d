#pragma once
// A program folder with the shipped report layouts and language file, a database with one
// user's day, the data module on it and the report module.

#include "core/FitxerIni.h"
#include "data/Dades.h"
#include "data/LocalTable.h"
#include "reports/AuxReport.h"
#include "reports/DiagImprimir.h"

#include "ModalScript.h"
#include "support/ProgramFolder.h"
#include "support/TestDb.h"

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
inline const QString kNotaLlarga = QString::fromUtf8(
    "Cal dur l'informe trimestral a la gestoria abans de divendres, perquè la reunió comença a les deu.");
// The RTF export's own control word, as a note's text.
inline const QString kNotaRtf = QStringLiteral("Mida dpxsize i \\dpxsize12 de la nota");
inline const QString kComentari1 = QStringLiteral("Tancament del trimestre");
inline const QString kComentari2 = QString::fromUtf8("Trucar a l'assessoria després de dinar");

struct ReportsFixture
{
    TestDb db;
    ProgramFolder program{db.folder()};
    std::unique_ptr<TDades> dades;
    std::unique_ptr<TAuxReport> aux;

    ReportsFixture()
    {
        program.copyFromProgram(QStringLiteral("Zivera300Cat.lng1"), QStringLiteral("Zivera300.lng1"));
        program.copyFromProgram(QStringLiteral("Aaux.arf"));
        QDir(program.path()).mkpath(QStringLiteral("Dades"));
        LocalTable hores({{QStringLiteral("hora"), QMetaType::QTime, 0}});
        hores.setFileName(program.filePath(QStringLiteral("Dades/Hores.Cds")));
        hores.createEmpty();
        for (const char *h : {"09:00", "10:00", "11:00", "12:00"})
            hores.append({QTime::fromString(QLatin1String(h), "hh:mm")});
        hores.save();

        sql(R"(insert into "Usuaris" values (?, ?, 'x', 5, '0.0.0.0', 0))", {kBerta, "Berta Sala"});
        addRow(kDia, "09:00", "Reunió de departament", 0x0000FF); // red
        addRow(kDia, "10:00", "Trucar al gestor", 0x008000);      // green
        addRow(kDia, "11:30", "Pressupost & {factures}", 0);
        addRow(kDia, "12:00", kNotaLlarga.toUtf8().constData(), 0);
        addRow(kDia, "12:30", kNotaRtf.toUtf8().constData(), 0);
        sql(R"(insert into "Cometaris" values (?, ?, ?, ?, 'N', 'N'))", {kBerta, kDia, kComentari1, kComentari2});

        dades = std::make_unique<TDades>();
        setDades(dades.get());
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
        dades->CarregarDia();
        aux = std::make_unique<TAuxReport>(program.path() + u'/');
    }
    ~ReportsFixture()
    {
        aux.reset();
        setDades(nullptr);
        dades.reset();
    }

    void sql(const char *text, const QVariantList &params = {})
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(false);
        att->prepare(QString::fromUtf8(text)).execute(*tr, params);
        tr->commit();
    }
    void addRow(const QDate &day, const char *hora, const char *nota, int color)
    {
        sql(R"(insert into "Diari" values (?, ?, ?, ?, ?, 'N'))",
            {kBerta, day, QTime::fromString(QLatin1String(hora), "hh:mm"), QString::fromUtf8(nota), color});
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
        script.then([file](QDialog &d) {
            auto &sd = dynamic_cast<QFileDialog &>(d);
            sd.selectFile(file);
            return int(QDialog::Accepted);
        });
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
