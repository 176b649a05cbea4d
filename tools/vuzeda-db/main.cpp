// vuzeda-db: makes the program's database, fills it with demo or bulk data and sets up the
// program's account on a Firebird server.

#include "DbTool.h"

#include "data/diari/Historial.h"
#include "data/fb/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using namespace vz;
using namespace vz::tool;

namespace {

// Printed to stdout for --help and to stderr with status 2 when the arguments do not fit.
const char *const usage
    = "Usage:\n"
      "  vuzeda-db create FOLDER [--account NAME]\n"
      "      new FOLDER/AGENDAMORVEL.GDB with the first administrator; its password comes from\n"
      "      VUZEDA_ADMIN_PASSWORD or is typed twice\n"
      "  vuzeda-db demo DATABASE\n"
      "      demo users (password VUZEDA_DEMO_PASSWORD, default \"demo\"), a month of diary,\n"
      "      contacts and groups\n"
      "  vuzeda-db bulk DATABASE [--users N] [--years Y] [--contacts C]\n"
      "      large data for measurements (defaults 50 users, 10 years, 100000 contacts)\n"
      "  vuzeda-db server-setup HOST[/PORT] [--account NAME] [--database PATH]\n"
      "      creates or changes the program's account on a server; SYSDBA password from\n"
      "      ISC_PASSWORD or typed, account password from VUZEDA_DB_PASSWORD (a new account\n"
      "      without it gets the default \"35\"; an existing one keeps its password)\n"
      "  vuzeda-db upgrade DATABASE [--account NAME]\n"
      "      gives a database made by an earlier version what later versions added (the\n"
      "      triggers with which every desktop sees the others' saves at once, the search\n"
      "      indexes, the address books' order indexes, the table of last sessions, the\n"
      "      history of changes); as its\n"
      "      owner (ISC_USER, default SYSDBA, and ISC_PASSWORD)\n"
      "  vuzeda-db accounts HOST[/PORT]:PATH [--account NAME]\n"
      "      gives every user of the database his own account on the server, with a one-time\n"
      "      password printed once, and makes the account that reads the login's list of\n"
      "      users; users who have an account keep it, so a second run changes nothing. As\n"
      "      SYSDBA (ISC_USER, ISC_PASSWORD)\n"
      "  vuzeda-db accounts HOST[/PORT]:PATH --retire-shared [--account NAME]\n"
      "      once every desktop logs in as a person: takes from the program's shared account\n"
      "      its rights on the database and gives it a random password shown to nobody; a\n"
      "      second run changes nothing. As SYSDBA\n"
      "  vuzeda-db backup DATABASE ARCHIVE [--overwrite] [--account NAME]\n"
      "      the backup file the backup window makes; DATABASE is a file (embedded engine) or\n"
      "      HOST[/PORT]:PATH, the account's password comes from VUZEDA_DB_PASSWORD, else from\n"
      "      the settings beside this program (ClauBD). A damaged database is refused; an\n"
      "      existing ARCHIVE is left alone unless --overwrite. Status 0 only once the archive\n"
      "      has been read back whole\n"
      "  vuzeda-db restore ARCHIVE DATABASE [--account NAME]\n"
      "      puts the database of the backup ARCHIVE in place of DATABASE (a path for the\n"
      "      embedded engine, HOST[/PORT]:PATH for a server) with the restore window's checks\n"
      "      and the same safe swap; never asks; exit status 1 and the reason on any refusal.\n"
      "      The account: --account, else UsuariBD of the settings, else MORVEL; its password:\n"
      "      VUZEDA_DB_PASSWORD, else ClauBD of the settings, else \"35\"\n"
      "  vuzeda-db prune-history DATABASE [--days N]\n"
      "      deletes the history of changes older than N days (default 400), keeping the\n"
      "      last version of every line and comment; as its owner (ISC_USER, ISC_PASSWORD)\n";

// Returns fallback when the option is absent. A given value must parse as an int above zero:
// "--days 30" gives 30, while "0", "-3" or "abc" throw a ToolError that names the option.
int count(const QCommandLineParser &args, const char *name, int fallback)
{
    if (!args.isSet(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const int n = args.value(QLatin1String(name)).toInt(&ok);
    if (!ok || n <= 0)
        throw ToolError(QStringLiteral("--%1 wants a positive number").arg(QLatin1String(name)));
    return n;
}

// Parses the arguments, checks how many positionals the verb takes, runs the verb and prints its
// summary. Returns 0 on success, 1 for a caught error and 2 for wrong usage.
int runTool(const QCoreApplication &app)
{
    QCommandLineParser args;
    // Lets options follow the positionals, as in "create FOLDER --account NAME".
    args.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Because account has a default, args.value always yields a name; isSet tells whether it was
    // given, which backup and restore need so they can fall back to the settings.
    args.addOptions({
        { QStringLiteral("account"), QStringLiteral("Database account of the program."),
            QStringLiteral("NAME"), fb::Schema::defaultAccount() },
        { QStringLiteral("database"), QStringLiteral("Database on the server to attach to."),
            QStringLiteral("PATH") },
        { QStringLiteral("folder"), QStringLiteral("Database folder of the server."),
            QStringLiteral("FOLDER") },
        { QStringLiteral("move"), QStringLiteral("Database to move to the server."),
            QStringLiteral("DATABASE") },
        { QStringLiteral("allow-foreign-objects"),
            QStringLiteral("Move a database that holds code the program's schema does not make.") },
        { QStringLiteral("users"), QStringLiteral("Bulk users."), QStringLiteral("N") },
        { QStringLiteral("years"), QStringLiteral("Bulk years of diary."), QStringLiteral("Y") },
        { QStringLiteral("contacts"), QStringLiteral("Bulk contacts."), QStringLiteral("C") },
        { QStringLiteral("overwrite"), QStringLiteral("Replace an existing archive.") },
        { QStringLiteral("days"), QStringLiteral("Days of history to keep."), QStringLiteral("N") },
        { QStringLiteral("retire-shared"),
            QStringLiteral("Take the shared account's rights and password away.") },
        { { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("This text.") },
    });
    // An unknown option or a missing value prints the parser's error and the usage, with status 2.
    if (!args.parse(app.arguments())) {
        std::fprintf(stderr, "vuzeda-db: %s\n%s", qPrintable(args.errorText()), usage);
        return 2;
    }
    const QStringList pos = args.positionalArguments();
    // Checked after parsing, so -h wins over any verb or count of positionals.
    if (args.isSet(QStringLiteral("help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // account-password takes no target, restore and backup take two and every other verb takes
    // one. For example, "restore A.fbk HOST:PATH" is three positionals.
    const bool noTarget = pos.size() == 1 && pos.at(0) == u"account-password";
    const bool twoTargets = pos.value(0) == u"restore" || pos.value(0) == u"backup";
    // A wrong count stops here with status 2 before any verb runs.
    if (pos.size() != (twoTargets ? 3 : 2) && !noTarget) {
        std::fputs(usage, stderr);
        return 2;
    }
    const QString verb = pos.at(0);
    // value() gives an empty string for account-password, which has no second positional.
    const QString target = pos.value(1);
    // When --account is absent this is the schema's default account.
    const QString account = args.value(QStringLiteral("account"));
    try {
        QString summary;
        if (verb == u"create") {
            summary = createDatabase(target, account);
        } else if (verb == u"demo") {
            summary = fillDemo(target);
        } else if (verb == u"bulk") {
            BulkSize size;
            size.users = count(args, "users", size.users);
            size.years = count(args, "years", size.years);
            size.contacts = count(args, "contacts", size.contacts);
            summary = fillBulk(target, size);
        } else if (verb == u"upgrade") {
            summary = upgradeDatabase(target, account);
        } else if (verb == u"accounts") {
            summary = args.isSet(QStringLiteral("retire-shared"))
                ? retireSharedAccount(target, account)
                : convertToAccounts(target, account);
        } else if (verb == u"server-setup") {
            summary = setupServer(target, args.value(QStringLiteral("database")), account);
        } else if (verb == u"office-server") {
            // The braces fill OfficeServer in the order of its members; --allow-foreign-objects is
            // a flag and takes no value.
            summary = setupOffice({ target, args.value(QStringLiteral("folder")), account,
                args.value(QStringLiteral("move")),
                args.isSet(QStringLiteral("allow-foreign-objects")) });
        } else if (verb == u"backup") {
            summary = backupDatabase(target, pos.at(2),
                args.isSet(QStringLiteral("account")) ? account : QString(),
                args.isSet(QStringLiteral("overwrite")));
        } else if (verb == u"restore") {
            summary = restoreDatabase(
                target, pos.at(2), args.isSet(QStringLiteral("account")) ? account : QString());
        } else if (verb == u"prune-history") {
            // Without --days, kDiesHistorial days of history are kept.
            summary = pruneHistory(target, count(args, "days", kDiesHistorial));
        } else if (noTarget) {
            // Reached only for account-password, whose verb matches none of the branches above.
            summary = storeAccountPassword(account);
        } else {
            // An unknown verb with a fitting count of positionals is also a usage error.
            std::fputs(usage, stderr);
            return 2;
        }
        // Only a run that returns a summary reaches this line and status 0.
        std::printf("%s\n", qPrintable(summary));
        return 0;
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "vuzeda-db: %s\n", qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vuzeda-db: %s\n", e.what());
    }
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // runTool returns only after every attachment and service it opened is closed.
    const int code = runTool(app);
    // The engine's exit handlers, and its shutdown too, were seen to crash now and then after
    // a session that used both a server and the embedded engine's services. Every attachment
    // and service is closed by now, so the process ends without them.
    std::fflush(nullptr);
    // _Exit skips atexit handlers, static destructors and app's destructor, so the engine's exit
    // handlers never run.
    std::_Exit(code);
}
