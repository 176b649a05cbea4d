// Both shipped language files hold a text for every section and key that the code reads, and
// keep the format the program reads: Windows-1252 with CR LF. The keys are gathered from the
// sources themselves, so a new window is checked as soon as it reads its texts.
#include "core/Cp1252.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// One call that reads texts, as found in a source: the place of the call, the sections it may
// read, the keys it reads, and a problem found while working these out. A later problem replaces
// an earlier one, and an empty `problema` means the read was understood.
struct Lectura
{
    QString lloc; // file:line of the call
    QStringList seccions; // more than one when a parameter names the section
    QStringList claus;
    QString problema;
};

// A source file, with its path relative to the source directory and its bytes decoded as UTF-8.
struct Font
{
    QString path;
    QString text;
};

// Walks every .cpp under src, subdirectories included, and skips any file that fails to open. The
// path drops the source directory and the slash after it, so paths read as "src/core/Idioma.cpp",
// the form lecturesDelCodi compares against.
QList<Font> fonts()
{
    QList<Font> all;
    QDirIterator it(QStringLiteral(VUZEDA_SOURCE_DIR "/src"), { QStringLiteral("*.cpp") },
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all.append({ f.fileName().mid(int(qstrlen(VUZEDA_SOURCE_DIR)) + 1),
                QString::fromUtf8(f.readAll()) });
    }
    return all;
}

// The arguments of the call whose "(" is at `open`, split at top-level commas.
QStringList arguments(const QString &text, qsizetype open)
{
    QStringList args;
    QString current;
    int depth = 0;
    bool quoted = false;
    // Scanning starts just after the "(". `depth` counts nested brackets of any kind, so a comma
    // inside them stays in the current argument. For example, `f(a, g(b, c), "x,y")` gives `a`,
    // `g(b, c)` and `"x,y"`.
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside a string literal each character is copied as is. A backslash also copies the next
        // character, so `\"` does not end the string. Brackets and commas inside quotes never
        // count.
        if (quoted) {
            current += c;
            if (c == u'\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"')
            quoted = true;
        if (c == u'(' || c == u'{' || c == u'[')
            ++depth;
        if (c == u')' || c == u'}' || c == u']') {
            // A closing bracket at depth 0 is the call's own ")": it ends the last argument. An
            // empty call `f()` therefore yields one empty argument.
            if (depth == 0) {
                args << current.trimmed();
                return args;
            }
            --depth;
        }
        if (c == u',' && depth == 0) {
            args << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // Reached only when the text ends before the call closes: the unfinished last argument is
    // dropped.
    return args;
}

// Returns the word from `"word"`, `QStringLiteral("word")` or `QLatin1String("word")`. Anything
// else, including a literal with non-word characters or a concatenation, gives an empty string,
// which callers take as "not a literal".
QString literal(const QString &expr)
{
    static const QRegularExpression re(
        QStringLiteral(R"re(^(?:QStringLiteral\(\s*|QLatin1String\(\s*)?"(\w+)"\s*\)?$)re"));
    const auto m = re.match(expr.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

// A bare name only, so `a.b`, `f()` or `"x"` are not identifiers.
bool isIdentifier(const QString &expr)
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
    return re.match(expr).hasMatch();
}

// Keys named in a piece of code: numbered runs and single literals.
QStringList keysIn(QString code, QString &problema)
{
    QStringList keys;
    // `clausNumerades("Pre", a, b)` stands for the keys Pre<a> to Pre<b>, both ends included. For
    // example, `clausNumerades("Text", 1, 3)` gives Text1, Text2 and Text3.
    static const QRegularExpression run(QStringLiteral(
        R"re(clausNumerades\(\s*(?:QStringLiteral\(\s*)?"(\w+)"\s*\)?\s*,\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\))re"));
    for (auto it = run.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        bool okA = false, okB = false;
        const int a = m.captured(2).toInt(&okA);
        const int b = m.captured(3).toInt(&okB);
        // Bounds given as constants or expressions cannot be expanded here: the run is reported
        // and adds no keys.
        if (!okA || !okB) {
            problema = QStringLiteral("the numbers of %1 are not written out").arg(m.captured(0));
            continue;
        }
        // With a > b the run adds nothing.
        for (int i = a; i <= b; ++i)
            keys << m.captured(1) + QString::number(i);
    }
    // The runs are cut out first, so their prefix literal is not taken as a key of its own by the
    // pass below.
    code.remove(run);
    // Every remaining quoted word in the code counts as a key.
    static const QRegularExpression single(QStringLiteral(R"re("(\w+)")re"));
    for (auto it = single.globalMatch(code); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

// The start of the function around `pos`: just after the closing brace of the one before.
qsizetype functionStart(const QString &text, qsizetype pos)
{
    // Relies on each function body ending with "}" at the start of a line. With none before `pos`,
    // the search starts at the top of the file.
    const qsizetype end = text.lastIndexOf(QStringLiteral("\n}"), pos);
    return end < 0 ? 0 : end + 2;
}

// Keys of a llegirTextos call, taken from its second argument. An inline expression is read
// directly. A variable is read from the statements before the call, in the same function, that
// declare it or add to it with `<<`, `+=` or `=`. For example, `QStringList k; k << "A"; k +=
// "B";` gives A and B.
QStringList resolveKeys(const QString &expr, const QString &text, qsizetype pos, QString &problema)
{
    if (!isIdentifier(expr))
        return keysIn(expr, problema);
    // A list built a statement at a time before the call.
    const QString body = text.mid(functionStart(text, pos), pos - functionStart(text, pos));
    const QRegularExpression built(
        QStringLiteral(R"re((?:QStringList\s+%1\b|\b%1\s*(?:<<|\+=|=))[^;]*;)re").arg(expr));
    QString code;
    for (auto it = built.globalMatch(body); it.hasNext();)
        code += it.next().captured(0) + u'\n';
    // The name is there but nothing before the call fills it: reported.
    if (code.isEmpty())
        problema = QStringLiteral("cannot tell which keys %1 holds").arg(expr);
    return keysIn(
        code.remove(QRegularExpression(QStringLiteral(R"(QStringList\s+\w+)"))), problema);
}

// A section named by a literal, by a constant of the file, or by a parameter whose callers
// pass literals.
QStringList resolveSections(
    const QString &expr, const Font &font, qsizetype pos, const QList<Font> &all, QString &problema)
{
    // A literal names the section directly.
    if (const QString l = literal(expr); !l.isEmpty())
        return { l };
    if (!isIdentifier(expr)) {
        problema = QStringLiteral("cannot tell the section %1").arg(expr);
        return {};
    }
    // Looks for a constant of the same file: the name followed by `=`, `{` or `(` and a quoted
    // word. Examples are `kSec = "Dades"` and `kSec("Dades")`. The first match anywhere in the
    // file wins, before or after the call.
    const QRegularExpression constant(
        QStringLiteral(R"re(\b%1\s*(?:=|\{|\()\s*(?:QStringLiteral\(\s*)?"(\w+)")re").arg(expr));
    if (const auto m = constant.match(font.text); m.hasMatch())
        return { m.captured(1) };

    // Otherwise the name is taken as a parameter. Qualified definitions `Class::method(...)`
    // before the call are scanned, and the last one with a parameter of that name gives the method
    // and the parameter's position. Parameter lists holding parentheses are not matched.
    static const QRegularExpression signature(
        QStringLiteral(R"re((\w+)::(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?::|\{))re"));
    QString function;
    int index = -1;
    for (auto it = signature.globalMatch(font.text.left(pos)); it.hasNext();) {
        const auto m = it.next();
        const QStringList params = m.captured(3).split(u',');
        for (int i = 0; i < params.size(); ++i) {
            if (QRegularExpression(QStringLiteral(R"(\b%1\s*$)").arg(expr))
                    .match(params[i].trimmed())
                    .hasMatch()) {
                function = m.captured(2);
                index = i;
            }
        }
        // A definition without the parameter leaves a match from an earlier definition in place.
        if (index < 0)
            function.clear();
    }
    QStringList sections;
    if (index >= 0) {
        // Every call of that method name, in any source and on any object, adds the literal at the
        // same argument position. For example, `obrir("Avis")` and `obrir("AvisDiari")` give both
        // sections. The definition itself also matches, but its argument is not a literal and adds
        // nothing; the same goes for other arguments that are not literals.
        const QRegularExpression call(QStringLiteral(R"(\b%1\s*\()").arg(function));
        for (const Font &f : all) {
            for (auto it = call.globalMatch(f.text); it.hasNext();) {
                const auto m = it.next();
                const QStringList args = arguments(f.text, m.capturedEnd() - 1);
                if (const QString l = literal(args.value(index));
                    !l.isEmpty() && !sections.contains(l))
                    sections << l;
            }
        }
    }
    if (sections.isEmpty())
        problema = QStringLiteral("cannot tell the section %1").arg(expr);
    return sections;
}

// Gathers every llegirTextos and llegirMissatges call in the sources, with its sections and keys.
QList<Lectura> lecturesDelCodi()
{
    const QList<Font> all = fonts();
    QList<Lectura> reads;
    static const QRegularExpression callRe(
        QStringLiteral(R"(\b(llegirTextos|llegirMissatges)\s*\()"));
    for (const Font &font : all) {
        // Where the reading itself is done.
        if (font.path == QLatin1String("src/core/Idioma.cpp"))
            continue;
        for (auto it = callRe.globalMatch(font.text); it.hasNext();) {
            const auto m = it.next();
            // Definitions and declarations, not calls.
            const qsizetype lineStart = font.text.lastIndexOf(u'\n', m.capturedStart()) + 1;
            if (font.text.mid(lineStart, m.capturedStart() - lineStart)
                    .trimmed()
                    .endsWith(QStringLiteral("QStringList")))
                continue;
            Lectura r;
            // The line number is the count of newlines before the match, plus one.
            r.lloc = QStringLiteral("%1:%2").arg(font.path).arg(
                font.text.left(m.capturedStart()).count(u'\n') + 1);
            // The pattern ends with "(", so capturedEnd() - 1 is the call's opening parenthesis.
            const QStringList args = arguments(font.text, m.capturedEnd() - 1);
            r.seccions = resolveSections(args.value(0), font, m.capturedStart(), all, r.problema);
            // llegirMissatges reads Text0 to Text<n-1>, where n is its second argument. If n is
            // not written as a number, the count stays 0 and the read is reported.
            if (m.captured(1) == QLatin1String("llegirMissatges")) {
                bool ok = false;
                const int n = args.value(1).toInt(&ok);
                if (!ok)
                    r.problema = QStringLiteral("the number of messages is not written out");
                for (int i = 0; i < n; ++i)
                    r.claus << QStringLiteral("Text%1").arg(i);
            } else {
                r.claus = resolveKeys(args.value(1), font.text, m.capturedStart(), r.problema);
            }
            // A read that found no keys and noted no problem is reported too, so an empty key list
            // cannot pass unnoticed.
            if (r.claus.isEmpty() && r.problema.isEmpty())
                r.problema = QStringLiteral("no keys found");
            reads << r;
        }
    }
    return reads;
}

// A parsed language file: values by section and key, plus the keys that the marker comment lines
// "; sense text:" and "; igual:" exempt, by section.
struct FitxerIdioma
{
    QHash<QString, QHash<QString, QString>> valors;
    QHash<QString, QSet<QString>> senseText; // keys left empty on purpose, by section
    QHash<QString, QSet<QString>> igual; // keys whose text both languages share on purpose
};

// Lines are split at CR LF only; the format test checks that no bare CR or LF is left. Lines
// before the first section header fall under the empty section name.
FitxerIdioma llegir(const QByteArray &bytes)
{
    FitxerIdioma f;
    QString section;
    for (const QString &raw : vz::decodeCp1252(bytes).split(QStringLiteral("\r\n"))) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            // Touching the entry records the section even when it has no keys, so an empty section
            // still counts as present.
            f.valors[section];
        } else if (line.startsWith(QLatin1String("; sense text:"))) {
            // 13 and 8 are the lengths of the two markers. The rest of the line is a list of keys
            // separated by spaces.
            for (const QString &k : line.mid(13).split(u' ', Qt::SkipEmptyParts))
                f.senseText[section].insert(k);
        } else if (line.startsWith(QLatin1String("; igual:"))) {
            for (const QString &k : line.mid(8).split(u' ', Qt::SkipEmptyParts))
                f.igual[section].insert(k);
        } else if (const qsizetype eq = line.indexOf(u'='); eq > 0 && !line.startsWith(u';')) {
            QString value = line.mid(eq + 1).trimmed();
            // One pair of surrounding quotes is removed, which keeps inner spaces: `Titol="Dades
            // "` gives `Dades `. A repeated key replaces the earlier value.
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            f.valors[section].insert(line.left(eq).trimmed(), value);
        }
    }
    return f;
}

QByteArray contingut(const QString &lang)
{
    // For example, "Cat" opens Zivera300Cat.lng1 in the program directory. A file that is missing
    // or cannot be read gives empty bytes, and the tests check for that.
    QFile f(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300%1.lng1").arg(lang));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Checks the gathered reads against both shipped language files, and the files' encoding, line
// ends and window titles.
class TstIdiomes : public QObject
{
    Q_OBJECT

private slots:
    void everyReadIsUnderstood()
    {
        // Fails with the place and problem of every read not understood.
        const QList<Lectura> reads = lecturesDelCodi();
        QStringList problems;
        QSet<QString> sections;
        // Each read's sections are collected here for the check of known sections below.
        for (const Lectura &r : reads) {
            if (!r.problema.isEmpty())
                problems << r.lloc + QStringLiteral(": ") + r.problema;
            for (const QString &s : r.seccions)
                sections.insert(s);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The gathering finds what is known to be there, parameters and built lists included.
        for (const char *s : { "Principal", "Dades", "Diari", "Avis", "AvisDiari", "EditUsuaris",
                 "Colors", "Ajuda" })
            QVERIFY2(sections.contains(QLatin1String(s)), s);
    }

    void everyKeyHasItsText_data()
    {
        // The language code in the file name.
        QTest::addColumn<QString>("lang");
        QTest::newRow("Catalan") << "Cat";
        QTest::newRow("Spanish") << "Cas";
    }

    // Each section a read may use must exist in the file. Each of its keys must be present and
    // non-empty, unless the section lists the key under "; sense text:".
    void everyKeyHasItsText()
    {
        QFETCH(QString, lang);
        const QByteArray bytes = contingut(lang);
        QVERIFY(!bytes.isEmpty());
        const FitxerIdioma file = llegir(bytes);
        QStringList missing;
        for (const Lectura &r : lecturesDelCodi()) {
            for (const QString &s : r.seccions) {
                // A missing section is reported once per read, and its keys are not checked.
                if (!file.valors.contains(s)) {
                    missing << QStringLiteral("[%1] (%2)").arg(s, r.lloc);
                    continue;
                }
                for (const QString &k : r.claus) {
                    const auto &values = file.valors[s];
                    if (!values.contains(k))
                        missing << QStringLiteral("[%1] %2 missing (%3)").arg(s, k, r.lloc);
                    else if (values[k].isEmpty() && !file.senseText.value(s).contains(k))
                        missing << QStringLiteral("[%1] %2 empty (%3)").arg(s, k, r.lloc);
                }
            }
        }
        // Several reads of the same section and key report the same line.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void bothFilesAgreeOnWhatIsLeftEmpty()
    {
        const FitxerIdioma cat = llegir(contingut(QStringLiteral("Cat")));
        const FitxerIdioma cas = llegir(contingut(QStringLiteral("Cas")));
        // Only section names are compared here; keys are not.
        QCOMPARE(QSet<QString>(cat.valors.keyBegin(), cat.valors.keyEnd()),
            QSet<QString>(cas.valors.keyBegin(), cas.valors.keyEnd()));
        QCOMPARE(cat.senseText, cas.senseText);
        QCOMPARE(cat.igual, cas.igual);
    }

    // A text left in one language in both files, or copied over untranslated, shows the wrong
    // language on one side: only texts declared the same on purpose may be.
    void aTextSharedByBothFilesIsDeclared()
    {
        const FitxerIdioma cat = llegir(contingut(QStringLiteral("Cat")));
        const FitxerIdioma cas = llegir(contingut(QStringLiteral("Cas")));
        QStringList problems;
        // Walks the Catalan file only, so a key present only in the Spanish file is never visited.
        for (auto s = cat.valors.cbegin(); s != cat.valors.cend(); ++s) {
            // A section missing from the Spanish file gives an empty hash, so none of its texts
            // count as the same.
            const auto &altres = cas.valors.value(s.key());
            for (auto k = s->cbegin(); k != s->cend(); ++k) {
                const bool declared = cat.igual.value(s.key()).contains(k.key());
                const bool same = altres.contains(k.key()) && altres[k.key()] == k.value();
                // Texts that are blank or only spaces may be the same without a declaration.
                if (same && !k.value().trimmed().isEmpty() && !declared)
                    problems << QStringLiteral("[%1] %2=%3 is the same in both")
                                    .arg(s.key(), k.key(), k.value());
                // A declared key whose texts differ, or that the Spanish file lacks, is reported,
                // so the declarations stay true.
                if (declared && !same)
                    problems << QStringLiteral("[%1] %2 is declared the same and is not")
                                    .arg(s.key(), k.key());
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Every window's title is read from the language file: a title written in the code stays in
    // one language. One written first and replaced from the file in the same source is allowed,
    // and so is a dialog of Qt's given its opener's title.
    void everyWindowsTitleComesFromTheFile()
    {
        // Captures the receiver before `->` or `.`: `dlg->setWindowTitle(` gives "dlg". A call on
        // `this`, or with no receiver, gives "" for the window itself.
        static const QRegularExpression call(
            QStringLiteral(R"((?:(\w+)\s*(?:->|\.)\s*)?\bsetWindowTitle\s*\()"));
        // A quoted text, bare or in one of Qt's string wrappers.
        static const QRegularExpression literalText(
            QStringLiteral("^(?:QStringLiteral|QString::fromUtf8|QLatin1String|QString)?\\s*\\(?"
                           "\\s*\"[^\"]*\"\\s*\\)?$"));
        // A progress dialog made in any of three ways: through a template argument, with `new`, or
        // as a local variable.
        static const QRegularExpression progress(QStringLiteral(
            R"(QProgressDialog\s*>\s*\(|new\s+QProgressDialog\b|QProgressDialog\s+\w+\s*[({])"));
        QStringList problems;
        for (const Font &font : fonts()) {
            // Kept per source file and matched by receiver name only, so objects with the same
            // name in one file share an entry.
            QHash<QString, bool>
                fromFile; // receiver ("" for the window itself): a title not literal
            QStringList literals;
            for (auto it = call.globalMatch(font.text); it.hasNext();) {
                const auto m = it.next();
                const QString receiver
                    = m.captured(1) == QLatin1String("this") ? QString() : m.captured(1);
                const QString arg = arguments(font.text, m.capturedEnd() - 1).value(0);
                // For example, `setWindowTitle("X")` followed by `setWindowTitle(textos[0])` on
                // the same receiver in the same file raises no problem.
                if (literalText.match(arg).hasMatch())
                    literals << receiver;
                else
                    fromFile[receiver] = true;
            }
            for (const QString &r : std::as_const(literals)) {
                if (!fromFile.value(r))
                    problems << QStringLiteral("%1: a title written in the code (%2)")
                                    .arg(font.path, r.isEmpty() ? QStringLiteral("window") : r);
            }
            // Qt's progress dialog is titled with the program's file name unless given one.
            if (progress.match(font.text).hasMatch()) {
                bool titled = false;
                // Any named receiver given a title that is not literal counts as titling the
                // dialog.
                for (auto it = fromFile.cbegin(); it != fromFile.cend(); ++it)
                    titled = titled || !it.key().isEmpty();
                if (!titled)
                    problems << font.path + QStringLiteral(": a progress dialog without a title");
            }
        }
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void filesAreWindows1252WithCrLf_data()
    {
        QTest::addColumn<QString>("lang");
        // The word the file must hold, accents and all.
        QTest::addColumn<QString>("accented"); // a word the file must hold, accents and all
        QTest::newRow("Catalan") << "Cat" << QString::fromUtf8("Configuració");
        QTest::newRow("Spanish") << "Cas" << QString::fromUtf8("Configuración");
    }

    void filesAreWindows1252WithCrLf()
    {
        QFETCH(QString, lang);
        QFETCH(QString, accented);
        const QByteArray bytes = contingut(lang);
        QVERIFY(!bytes.isEmpty());
        // Each LF must follow a CR, and each CR must come before an LF. The failure gives the byte
        // position.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n')
                QVERIFY2(i > 0 && bytes[i - 1] == '\r',
                    qPrintable(QStringLiteral("bare LF at %1").arg(i)));
            if (bytes[i] == '\r')
                QVERIFY2(i + 1 < bytes.size() && bytes[i + 1] == '\n',
                    qPrintable(QStringLiteral("bare CR at %1").arg(i)));
        }
        // Bytes that Windows-1252 leaves undefined, and UTF-8 written where single bytes belong.
        for (const char undefined : { '\x81', '\x8D', '\x8F', '\x90', '\x9D' })
            QVERIFY(!bytes.contains(undefined));
        // Text saved as UTF-8 reads as "Ã" plus a second character in this range. For example, the
        // "ó" of "Configuració" is C3 B3, which reads as "Ã³".
        QVERIFY(!QRegularExpression(QStringLiteral("\u00C3[\u0080-\u00BF]"))
                     .match(vz::decodeCp1252(bytes))
                     .hasMatch());
        // The accented word must be found in its single-byte form, so a file written in another
        // encoding fails.
        QVERIFY(bytes.contains(vz::encodeCp1252(accented)));
        // Decoding and encoding again must give back the exact same bytes.
        QCOMPARE(vz::encodeCp1252(vz::decodeCp1252(bytes)), bytes);
    }
};

// Builds the test's main function for this class.
QTEST_MAIN(TstIdiomes)
#include "tst_idiomes.moc"
