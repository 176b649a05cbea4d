#pragma once

#include <QObject>
#include <QString>

namespace vz {

// The report module. It comes up last, after the data module and the main window.
class TAuxReport : public QObject
{
    Q_OBJECT
public:
    explicit TAuxReport(const QString &dirAplicacio, QObject *parent = nullptr);

    QString FitxerProjecte; // report layouts beside the program
};

} // namespace vz
