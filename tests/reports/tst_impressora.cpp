// Printing to a real print queue: a private CUPS scheduler of the test's own (its own
// configuration folder, its own port on 127.0.0.1), a queue that writes what it is sent to a
// PDF file, the weekly report printed to it through the print dialog and read back with
// pdftotext. The machine's own CUPS, if any, is never asked.

#include "ReportsFixture.h"

#include "data/tables/CachedDataset.h"
#include "reports/InfDiari.h"

#include <QComboBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace vz;
using namespace vz::test;

namespace {

// Shared test state is set up in a fixed order: the CUPS folders and both configuration files are
// written before cupsd starts. The queue is added only after the port answers, and CUPS_SERVER is
// set before the fixture is built and before QPrinterInfo is asked. The weekly report is then sent
// through the scripted print dialog. The test polls the queue's output file until pdftotext shows
// the page footer. cleanupTestCase drops the fixture and only then stops the scheduler.
const QString kCua = QStringLiteral("VuzedaPdf");

// A PostScript printer description whose last step hands the PDF on as it is.
const char *const kPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VZPDF.PPD"
*Manufacturer: "Vuzeda"
*Product: "(Test PDF)"
*ModelName: "Vuzeda test PDF"
*ShortNickName: "Vuzeda test PDF"
*NickName: "Vuzeda test PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

// Returns false when the file cannot be opened or fewer bytes are written than given; an empty
// array gives an empty file and counts as success.
bool writeFile(const QString &name, const QByteArray &data)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Lets the system pick an unused loopback port and reads it back; the probe stops listening when
// it goes out of scope. Returns 0 if listening fails, which initTestCase rejects.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// Slots run in declaration order and share the scheduler process, its address and the output path;
// root keeps every CUPS folder until the object is destroyed.
class TstImpressora : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    // Started in the foreground with -f, so its state can be polled and it can be terminated by
    // cleanupTestCase.
    QProcess cupsd;
    // Host and port of the private scheduler, empty until initTestCase picks the port; the Listen
    // line, lpadmin and CUPS_SERVER all use this one string.
    QString server;
    QString output;
    // Built only after CUPS_SERVER points at the private scheduler, and reset before cupsd is
    // stopped.
    std::unique_ptr<ReportsFixture> fx;

    // Runs a CUPS tool against the private scheduler by adding CUPS_SERVER to a copy of the system
    // environment, leaving this process's own environment untouched. Fails and logs the tool's
    // stderr when it does not finish within 30 seconds or exits non-zero.
    bool cupsCommand(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), server);
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            qWarning().noquote() << program << args << p.readAllStandardError();
            return false;
        }
        return true;
    }

private slots:
    // Each step needs the one before it: folders and configuration before cupsd, a listening port
    // before lpadmin, and the queue before CUPS_SERVER and the fixture.
    void initTestCase()
    {
        // A missing binary fails the whole case at once with the hint, before any folder or
        // process is made.
        for (const char *needed :
            { "/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/filter/pdftopdf" })
            QVERIFY2(
                QFile::exists(QLatin1String(needed)), "CUPS is missing: scripts/deps installs it");
        QVERIFY(root.isValid());
        // The scheduler's filters run as its own user and go through this folder.
        QVERIFY(QFile::setPermissions(root.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                | QFile::ExeOther));
        const QDir dir(root.path());
        // One folder for each path named in cups-files.conf below, plus out for the queue's PDF.
        for (const char *sub : { "spool", "tmp", "cache", "state", "log", "ssl", "out" })
            QVERIFY(dir.mkpath(QLatin1String(sub)));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("tmp")),
            QFile::Permissions(0x7777))); // the filters' scratch
        // A port of 0 means the probe could not listen, and nothing below may run then.
        const int port = freePort();
        QVERIFY(port > 0);
        server = QStringLiteral("127.0.0.1:%1").arg(port);
        // The scheduler listens only on the chosen loopback address and takes requests only from
        // 127.0.0.1. Browsing and the web interface are off.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("cupsd.conf")),
            QStringLiteral("Listen %1\nLogLevel info\nDefaultAuthType None\nWebInterface No\n"
                           "Browsing No\n<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n"
                           "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n"
                           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                           "  </Limit>\n</Policy>\n")
                .arg(server)
                .toUtf8()));
        // Points the request, temp, cache, state, log and key folders and the printcap file into
        // root instead of the scheduler's default locations.
        QByteArray files;
        for (const auto &[key, sub] : std::initializer_list<std::pair<const char *, const char *>> {
                 { "RequestRoot", "spool" }, { "TempDir", "tmp" }, { "CacheDir", "cache" },
                 { "StateDir", "state" }, { "ErrorLog", "log/error_log" },
                 { "AccessLog", "log/access_log" }, { "PageLog", "log/page_log" },
                 { "ServerKeychain", "ssl" }, { "Printcap", "printcap" } })
            files += QByteArray(key) + ' ' + dir.filePath(QLatin1String(sub)).toUtf8() + '\n';
        files += "ServerRoot " + root.path().toUtf8() + "\nFileDevice Yes\n";
        QVERIFY(writeFile(dir.filePath(QStringLiteral("cups-files.conf")), files));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("vuzeda-pdf.ppd")), kPpd));

        cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // -c and -s name the two configuration files written above.
        cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
            { QStringLiteral("-f"), QStringLiteral("-c"),
                dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                dir.filePath(QStringLiteral("cups-files.conf")) });
        QVERIFY(cupsd.waitForStarted());
        // Tries to connect at most 200 times, waiting up to 100 ms to connect and another 100 ms
        // after each failure, so about 40 seconds at most. It stops early when cupsd exits, so a
        // failed start reports its output instead of waiting out the loop.
        bool listening = false;
        for (int i = 0; i < 200 && !listening && cupsd.state() == QProcess::Running; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port));
            listening = s.waitForConnected(100);
            if (!listening)
                QTest::qWait(100);
        }
        // With merged channels, readAll returns both the standard output and the errors of cupsd.
        QVERIFY2(listening, cupsd.readAll().constData());

        output = dir.filePath(QStringLiteral("out/setmanal.pdf"));
        // -E enables the queue and lets it accept jobs, -v sends them to the output file, -P
        // installs the PPD written above.
        QVERIFY(cupsCommand(QStringLiteral("/usr/sbin/lpadmin"),
            { QStringLiteral("-p"), kCua, QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("file://") + output, QStringLiteral("-P"),
                dir.filePath(QStringLiteral("vuzeda-pdf.ppd")) }));
        // Qt's print support asks the server this names, and only it.
        qputenv("CUPS_SERVER", server.toUtf8());
        // Created last, once the queue exists and CUPS_SERVER is set.
        fx = std::make_unique<ReportsFixture>();
    }

    // Drops the fixture before the scheduler, then asks cupsd to stop and kills it if it has not
    // exited within 10 seconds.
    void cleanupTestCase()
    {
        fx.reset();
        if (cupsd.state() == QProcess::Running) {
            cupsd.terminate();
            if (!cupsd.waitForFinished(10000))
                cupsd.kill();
        }
    }

    // The first check fails when initTestCase did not register the queue; its message lists the
    // names Qt did find.
    void weeklyReportOnARealQueue()
    {
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(kCua),
            qPrintable(QPrinterInfo::availablePrinterNames().join(u',')));
        const QDate monday(2025, 12, 29);
        fx->week(monday);
        TinfSetmanal window;
        // The wait loop below relies on this single page: it stops at the 1 / 1 footer.
        QCOMPARE(window.Infor->pagines(), 1);
        // Selects the private queue on the shared printer and checks it still prints natively, so
        // the job goes through CUPS rather than to a PDF written by Qt.
        QPrinter &printer = impressoraActual();
        printer.setPrinterName(kCua);
        QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
        ModalScript script;
        script.then([](QDialog &dlg) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(dlg);
            // The inner lambda lets a failing QCOMPARE return from it, since the outer lambda must
            // return an int.
            [&] { QCOMPARE(dialog.cbPrinters->currentText(), kCua); }();
            dialog.Button2Click();
            return int(QDialog::Accepted);
        });
        fx->aux->ImprimirInforme(
            QStringLiteral("Setmanal"), window.FitxerInforme, window.Infor->pagines());
        // Exactly one modal dialog, the print dialog, was shown.
        QCOMPARE(script.shown.size(), 1);

        // The queue writes the file when the job is done.
        QString text;
        // Waits up to 300 × 100 ms, 30 seconds. A non-empty file may still be partly written, so
        // the loop stops only once pdftotext finds the footer, with or without blanks around the
        // slash.
        for (int i = 0; i < 300; ++i) {
            if (QFileInfo(output).size() > 0) {
                text = QString::fromUtf8(
                    run(QStringLiteral("pdftotext"), { output, QStringLiteral("-") }));
                if (text.contains(QStringLiteral("1 / 1")) || text.contains(QStringLiteral("1/1")))
                    break;
            }
            QTest::qWait(100);
        }
        // simplified folds pdftotext's line breaks and column spacing into single blanks, so a
        // text it broke over two lines still matches.
        const QString flat = text.simplified();
        for (const QString &t :
            { QStringLiteral("Setmana del 29/12/2025 al 04/01/2026"), QStringLiteral("Berta Sala"),
                QStringLiteral("Dimecres"), QStringLiteral("31/12/2025"),
                QString::fromUtf8("Reunió de departament"), kComentari1, kNotaLlarga })
            QVERIFY2(flat.contains(t), qPrintable(t + QStringLiteral(" in ") + flat));
    }
};

QTEST_MAIN(TstImpressora)
#include "tst_impressora.moc"
