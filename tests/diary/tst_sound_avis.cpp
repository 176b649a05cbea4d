// The alarm sound where the machine has a sound device: the private sound server of the run
// offers one output that plays into nothing.
#include "diary/Avisos.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;

class TstSoundAvis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(
            !QMediaDevices::audioOutputs().isEmpty(), "the test's sound server offers no output");
    }

    // The sound plays to its end before the notice; a file that is not sound never counts as
    // played, and the notice still comes.
    void playing()
    {
        QCOMPARE(reproduirAlarma(QStringLiteral(VUZEDA_PROGRAM_DIR "/Alarma.wav")),
            ResultatSo::Reproduit);
        QTemporaryDir dir;
        const QString junk = dir.filePath("Alarma.wav");
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'x'));
        f.close();
        const ResultatSo r = reproduirAlarma(junk);
        QVERIFY2(
            r == ResultatSo::Error || r == ResultatSo::Tallat, qPrintable(QString::number(int(r))));
    }
};

QTEST_MAIN(TstSoundAvis)
#include "tst_sound_avis.moc"
