#pragma once

#include "reports/PageFile.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace vz {

// Set by a report window before the preview runs: "Diari" or "Setmanal".
extern QString NomInforme;

// Draws the current page of a page file at a zoom factor.
class TVistaInforme : public QWidget
{
    Q_OBJECT
public:
    explicit TVistaInforme(QWidget *parent = nullptr);

    void mostrar(const PageDoc &doc); // shows page 1
    int pagines() const { return int(m_doc.pages.size()); }
    int paginaActual() const { return m_pagina; }
    void setPaginaActual(int pagina) { m_pagina = pagina; }
    void seguent();
    void anterior();
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void ampliar();
    void reduir();
    double zoomPaginaSencera(const QSize &area) const;
    double zoomAmpladaPagina(const QSize &area) const;
    void redibuixar();

signals:
    void paginaCanviada();
    void zoomCanviat();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double escala() const; // pixels per tenth of a millimetre
    void ajustarMida();
    PageDoc m_doc;
    int m_pagina = 1;
    double m_zoom = 100;
};

// Runs the report named by NomInforme and shows its pages, with printing and saving.
class TInformes : public QDialog
{
    Q_OBJECT
public:
    explicit TInformes(QWidget *parent = nullptr);
    ~TInformes() override;

    QString Informe;
    QString FitxerInforme;
    QByteArray FluxPagines;
    bool PotTancar = false;

    QToolBar *ToolBar1;
    QLabel *Label2;
    QLabel *Label1;
    QLineEdit *EdPag;
    QComboBox *CbZoom;
    QScrollArea *Pagina;
    TVistaInforme *Infor;
    QToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton6, *ToolButton7,
        *ToolButton8, *ToolButton9, *ToolButton10, *ToolButton19, *ToolButton15;

    void ToolButton1Click();
    void ToolButton4Click();
    void EdPagChange();
    void CbZoomChange();
    void InforPageChange();
    void InforZoomChange();

protected:
    // The report windows call it once their texts are on the report.
    void crear();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool teclaFinestra(QKeyEvent *key);

    QStringList m_textos; // section "Informes", In0..In6
};

} // namespace vz
