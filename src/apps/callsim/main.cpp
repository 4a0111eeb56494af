// quillon-callsim: a Skype client for trying the Skype link without Skype. See --help.

#include "SkypeClientSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Set only from the signal handler and read by the stop timer. An atomic flag is one of the few
// things a handler may touch, so the handler never calls into Qt.
std::atomic<bool> stopRequested{false};

// Installed for both SIGTERM and SIGINT. The parameter is the signal number, which is ignored.
void requestStop(int) {
    stopRequested = true;
}

} // namespace

// Parses the options into settings, takes the bus name, then runs the event loop until it quits,
// and writes the recording after the loop ends. Exit codes are 2 for a bad --attach value and 1
// when the bus name cannot be taken; otherwise the loop's result is returned.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("quillon-callsim");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Plays the Skype client for Quillon's Skype link: owns com.Skype.API on the D-Bus session bus, lets "
        "Quillon attach, places a call from a caller, streams the caller's voice (wave files, 8000 or 16000 "
        "samples per second, 16-bit mono) to the audio port Quillon names, records what Quillon plays into "
        "the "
        "call and prints the chat messages Quillon sends.\n\n"
        "Commands on standard input (with --stdin): call [HANDLE], say FILE.wav, hangup, quit.");
    parser.addHelpOption();
    const QCommandLineOption attach("attach",
                                    "How the user answers Quillon's attach: granted, refused, pending "
                                    "(never decides) or offline.",
                                    "answer", "granted");
    const QCommandLineOption caller("caller", "The caller's Skype name.", "handle", "friend");
    const QCommandLineOption callAfter("call-after",
                                       "Call this long after Quillon attached; -1: only on "
                                       "\"call\".",
                                       "ms", "1000");
    const QCommandLineOption ringFor("ring-for", "A call not answered in this time is missed.", "ms",
                                     "60000");
    const QCommandLineOption voice(
        "voice", "What the caller says after the \"talk now\" beep (the calibration).", "file.wav");
    const QCommandLineOption talkAfter("talk-after", "The prompt after which the caller talks.", "prompt",
                                       "beep.wav");
    const QCommandLineOption say(
        "say", "What the caller says once voice control listens, in order (repeatable).", "file.wav");
    const QCommandLineOption sayAfter("say-after", "The first --say this long after voice control listens.",
                                      "ms", "1500");
    const QCommandLineOption sayGap("say-gap", "Silence between two --say files.", "ms", "3000");
    const QCommandLineOption hangUpAfter("hang-up-after",
                                         "The caller hangs up this long after the last --say; "
                                         "-1: stays on.",
                                         "ms", "-1");
    const QCommandLineOption noise("noise", "The peak amplitude of the line's hiss.", "level", "30");
    const QCommandLineOption record("record",
                                    "Records what Quillon plays into the call (16000 samples per "
                                    "second), written when the call ends and at exit.",
                                    "file.wav");
    const QCommandLineOption exitAfterCall("exit-after-call", "Ends when the first call has ended.");
    const QCommandLineOption readStdin("stdin", "Reads commands from standard input.");
    const QCommandLineOption verbose("verbose", "Prints every command and notification.");
    parser.addOptions({attach, caller, callAfter, ringFor, voice, talkAfter, say, sayAfter, sayGap,
                       hangUpAfter, noise, record, exitAfterCall, readStdin, verbose});
    // For --help, a missing option value or an unknown option, QCommandLineParser prints the text
    // and ends the process here.
    parser.process(application);

    quillon::TSkypeClientSimulator::TSettings settings;
    // Any word other than the four ends the program with code 2 before the bus is touched; for
    // example, "--attach=yes" is rejected.
    const QString answer = parser.value(attach);
    if (answer == "granted") {
        settings.attach = quillon::TSkypeClientSimulator::atGranted;
    } else if (answer == "refused") {
        settings.attach = quillon::TSkypeClientSimulator::atRefused;
    } else if (answer == "pending") {
        settings.attach = quillon::TSkypeClientSimulator::atPending;
    } else if (answer == "offline") {
        settings.attach = quillon::TSkypeClientSimulator::atOffline;
    } else {
        std::fprintf(stderr, "quillon-callsim: --attach takes granted, refused, pending or offline\n");
        return 2;
    }
    settings.caller = parser.value(caller);
    // toInt gives 0 for text that is not a number, so "--call-after=soon" becomes 0 rather than an
    // error.
    settings.callAfterMs = parser.value(callAfter).toInt();
    settings.ringForMs = parser.value(ringFor).toInt();
    settings.voiceFile = parser.value(voice);
    settings.talkAfterPrompt = parser.value(talkAfter);
    settings.sayFiles = parser.values(say);
    settings.sayAfterMs = parser.value(sayAfter).toInt();
    settings.sayGapMs = parser.value(sayGap).toInt();
    settings.hangUpAfterMs = parser.value(hangUpAfter).toInt();
    // The hiss peak is kept inside the 16-bit sample range. For example, 50000 becomes 30000 and
    // -5 becomes 0.
    settings.noiseLevel = std::clamp(parser.value(noise).toInt(), 0, 30000);
    settings.recordFile = parser.value(record);
    settings.exitAfterCall = parser.isSet(exitAfterCall);
    settings.verbose = parser.isSet(verbose);

    quillon::TSkypeClientSimulator simulator(settings);
    if (!simulator.start()) {
        return 1;
    }
    // Installed only after start() succeeded. From here on, Ctrl+C or SIGTERM leaves the event
    // loop normally, so finish() still writes the recording instead of the process being killed.
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    // Polls the flag every 100 ms on the main thread, where quitting the application is allowed,
    // so a signal is acted on within about a tenth of a second.
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &application, [] {
        if (stopRequested) {
            QCoreApplication::quit();
        }
    });
    stopWatch.start(100);

    // Declared outside the if so the notifier lives on through exec().
    std::unique_ptr<QSocketNotifier> input;
    // Holds bytes read but not yet ended by a newline, so a command split across two reads is
    // joined here.
    std::string pending;
    if (parser.isSet(readStdin)) {
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &application, [&] {
            char buffer[4096];
            // One read per activation; the notifier fires again while more input is waiting.
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // At end of input (0) or on a read error, the notifier is disabled so it stops firing
            // on the closed descriptor.
            if (count <= 0) {
                input->setEnabled(false);
                return;
            }
            pending.append(buffer, static_cast<size_t>(count));
            // Each complete line goes to the simulator without its newline and is cut from
            // pending. For example, "call bob\nsay a" runs "call bob" and keeps "say a" for the
            // next read.
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                simulator.command(QString::fromStdString(pending.substr(0, end)));
                pending.erase(0, end + 1);
            }
        });
    }
    const int result = QCoreApplication::exec();
    // Runs once the loop has ended, whether by a signal or by the simulator quitting.
    simulator.finish();
    return result;
}
