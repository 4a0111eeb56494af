/*
 * Parses --port (default 8087) and --site (default: a scriptbank folder beside the program) and
 * starts the bank on loopback. It prints the root address and the configuration line that points
 * to it, then serves until the process is stopped.
 */
#include "ScriptBankServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Serves the example script bank on this machine, for trying the Transfer window's Script Bank tab.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A script bank on 127.0.0.1 for trying Quillon's Script Bank tab.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "The port to listen on (default 8087).", "port", "8087");
    const QCommandLineOption site("site",
                                  "The folder of pages to serve (default: scriptbank/ beside this program).",
                                  "folder", QCoreApplication::applicationDirPath() + "/scriptbank");
    parser.addOption(port);
    parser.addOption(site);
    parser.process(application);

    // The folder is checked before the server is built, so a mistyped --site exits with code 1.
    if (!QDir(parser.value(site)).exists()) {
        std::fprintf(stderr, "There is no folder %s.\n", qPrintable(parser.value(site)));
        return 1;
    }
    quillon::TScriptBankServer server(parser.value(site));
    // A non-numeric port parses as 0, which listen takes as any free port. The cast reduces larger
    // values modulo 65536, so 70000 becomes 4464.
    if (!server.listen(static_cast<quint16>(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "Port %s is taken; choose another with --port.\n",
                     qPrintable(parser.value(port)));
        return 1;
    }
    std::printf("Script bank at %s\nIn quillon.ini, section [MAIN_CONFIGURATION], set SCRIPT_BANK_URL=%s\n"
                "Ctrl+C stops it.\n",
                qPrintable(server.rootAddress()), qPrintable(server.rootAddress()));
    // Flushing shows the address at once even when stdout is piped, since exec blocks from here
    // on.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
