/*
 * A validator accepts text of up to m_maxim characters and rejects longer input, showing a tooltip
 * just below the box. limitarLlargada installs the validator and resets the box's own length
 * limit, so that the validator is what stops the text and the warning appears.
 */
#include "widgets/LlargadaMaxima.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace vz {

namespace {

class LimitLlargada : public QValidator
{
public:
    LimitLlargada(QLineEdit *box, int maxim, const QString &avis)
        : QValidator(box)
        , m_box(box)
        , m_maxim(maxim)
        , m_avis(avis)
    { }

    State validate(QString &input, int &) const override
    {
        if (input.size() <= m_maxim)
            return Acceptable;
        // With maxim 30 and a warning of "at most %1", the tooltip reads "at most 30".
        QToolTip::showText(
            m_box->mapToGlobal(QPoint(0, m_box->height())), m_avis.arg(m_maxim), m_box);
        return Invalid;
    }

private:
    QLineEdit *m_box;
    int m_maxim;
    QString m_avis;
};

} // namespace

void limitarLlargada(QLineEdit *box, int maxim, const QString &avis)
{
    // A limit of zero or less leaves the box as it is.
    if (maxim <= 0)
        return;
    // 32767 is QLineEdit's default maximum, so any earlier hard limit is lifted and only the
    // validator limits the text.
    box->setMaxLength(32767);
    // Set again after a language switch: the warning in the new language replaces the old.
    const QValidator *abans = box->validator();
    box->setValidator(new LimitLlargada(box, maxim, avis));
    // Only an earlier LimitLlargada owned by this box is deleted; any other validator is left
    // alone.
    if (abans && abans->parent() == box && dynamic_cast<const LimitLlargada *>(abans))
        delete abans;
}

} // namespace vz
