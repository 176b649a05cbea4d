#include "data/EsperaServidor.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "core/ModalSeam.h"
#include "data/Connexio.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vz {

namespace {

// Shared by the caller and the thread: the thread may outlive a caller that gave it up.
struct Feina
{
    std::mutex mutex;
    std::condition_variable acabada;
    bool fet = false;
    std::exception_ptr error;
};

class TFrEsperaServidor : public QDialog
{
public:
    explicit TFrEsperaServidor(const std::shared_ptr<Feina> &feina)
        : QDialog(finestraPrincipal(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("FrEsperaServidor"));
        const QStringList t = llegirTextos(QStringLiteral("Dades"),
                                           {QStringLiteral("Text17"), QStringLiteral("Text18")});
        setWindowTitle(t.value(0));
        auto *label = new QLabel(t.value(0), this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setMargin(12);
        auto *cancelar = new QPushButton(t.value(1), this);
        cancelar->setObjectName(QStringLiteral("BitBtn1"));
        connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancelar);
        buttons->addStretch(1);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addLayout(buttons);
        cancelar->setFocus();
        // The thread cannot reach the box safely: the box looks at the thread.
        auto *mirar = new QTimer(this);
        connect(mirar, &QTimer::timeout, this, [this, feina] {
            std::lock_guard<std::mutex> lock(feina->mutex);
            if (feina->fet && isVisible())
                accept();
        });
        mirar->start(50);
    }
};

[[noreturn]] void sensResposta()
{
    throw fb::DbError(QStringLiteral("The database server does not answer"), 0, 0, true);
}

} // namespace

int &esperaAbansCaixa()
{
    static int ms = 1000;
    return ms;
}

void executarAmbEspera(Connexio &con, std::function<void()> feina, Espera espera)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        feina();
        return;
    }
    // Without windows there is no box to show: the call is given up quietly.
    if (!qobject_cast<const QApplication *>(app))
        espera = Espera::Silenciosa;
    // A call given up earlier still holds the connection.
    if (con.ocupada())
        sensResposta();
    auto estat = std::make_shared<Feina>();
    std::thread([&con, estat, feina = std::move(feina)] {
        con.setOcupant(std::this_thread::get_id());
        std::exception_ptr error;
        try {
            feina();
        } catch (...) {
            error = std::current_exception();
        }
        con.setOcupant({});
        std::lock_guard<std::mutex> lock(estat->mutex);
        estat->error = error;
        estat->fet = true;
        estat->acabada.notify_all();
    }).detach();

    const auto acabar = [&estat] {
        if (estat->error)
            std::rethrow_exception(estat->error);
    };
    {
        std::unique_lock<std::mutex> lock(estat->mutex);
        if (estat->acabada.wait_for(lock, std::chrono::milliseconds(esperaAbansCaixa()),
                                    [&estat] { return estat->fet; })) {
            lock.unlock();
            acabar();
            return;
        }
    }
    if (espera == Espera::AmbCaixa) {
        TFrEsperaServidor caixa(estat);
        ModalSeam::exec(caixa);
    }
    {
        std::lock_guard<std::mutex> lock(estat->mutex);
        if (!estat->fet)
            sensResposta(); // the thread ends by itself; what it did is read again next time
    }
    acabar();
}

} // namespace vz
