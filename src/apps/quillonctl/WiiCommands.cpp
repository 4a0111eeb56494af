/*
 * Implements the Wii remote subcommands of the tool. wii lists the connected remotes and prints
 * live reports, or with --play hands a session to the headless Wii player. gesture record captures
 * one motion made while B is held and saves it as a trace. gesture classify runs saved traces
 * through the robot's pattern classifier. The console link owns the HID controller and the remote
 * link, pumps them on the calling thread and swaps in its own SIGINT and SIGTERM handler for its
 * lifetime. Each command that attaches installs a dataReportHandler, pumps until its condition
 * holds, then clears the handler and turns motion reporting off.
 */
#include "QuillonCtl.h"

#include "AppPaths.h"
#include "Conversions.h"
#include "DataLayout.h"
#include "FileHelpers.h"
#include "HeadlessRun.h"
#include "HeadlessWiiPlayer.h"
#include "QuillonError.h"
#include "RobotList.h"
#include "TextHelpers.h"
#include "WiiClassify.h"
#include "WiiMoteLink.h"
#include "WiiTrace.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <mutex>
#include <optional>
#include <ostream>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The pump's housekeeping period: the device check and live sensing run at most once per tick.
constexpr auto kTick = 1s;
// How long attach() waits for a remote it has found to answer before giving up.
constexpr auto kAnswerWait = 10s;
constexpr uint32_t kLed1 = 0x01;
constexpr uint16_t kButtonB = 0x0004;
// A recording with fewer samples than this raises instead of being checked against the patterns.
constexpr int kMinimumGestureSamples = 10;

// Shared by the signal handler and the pump loop; each new console link resets it to false.
std::atomic<bool> interrupted{false};

void onInterrupt(int) {
    interrupted = true;
}

// The buttons held in a button word, by the names on the remote.
std::string buttonNames(uint16_t word) {
    // Each entry pairs a button bit with its label. Names come out in table order and unlisted
    // bits are ignored, e.g. 0x0808 gives "A up".
    static const std::pair<uint16_t, const char*> names[] = {
        {0x0001, "2"},     {0x0002, "1"},    {0x0004, "B"},    {0x0008, "A"},
        {0x0010, "minus"}, {0x0080, "home"}, {0x0100, "left"}, {0x0200, "right"},
        {0x0400, "down"},  {0x0800, "up"},   {0x1000, "plus"}};
    std::string text;
    for (const auto& [bit, name] : names) {
        if ((word & bit) != 0) {
            text += (text.empty() ? "" : " ") + std::string(name);
        }
    }
    // A word with no listed bit set, zero included, shows as "-", so the button column is never
    // empty.
    return text.empty() ? "-" : text;
}

// The link to the remote on the tool's own thread: reports are handled when the read threads wake
// it, the device check and the live sensing run once a second. Ctrl+C ends a wait.
class TConsoleLink : private TWiiMoteLinkObserver {
public:
    enum class TEnd { done, interrupted, timedOut };

    // The controller's callback only raises woken_ under the mutex and notifies, so all link work
    // stays on the thread that runs runUntil.
    explicit TConsoleLink(std::ostream& err)
        : err_(err), controller_([this] {
              const std::lock_guard lock(mutex_);
              woken_ = true;
              wake_.notify_all();
          }),
          link_(controller_, *this) {
        // Clears any interrupt left from an earlier link, then installs the handler and keeps the
        // old ones for the destructor to restore.
        interrupted = false;
        previousInt_ = std::signal(SIGINT, onInterrupt);
        previousTerm_ = std::signal(SIGTERM, onInterrupt);
    }

    ~TConsoleLink() override {
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
    }

    TWiiMoteLink& link() { return link_; }
    THidController& controller() { return controller_; }

    // Each pass handles pending reports, then checks done, the interrupt and the limit in that
    // order, so a condition met by the latest reports wins over a Ctrl+C that arrives at the same
    // moment. Once a tick has passed it runs the device check and live sensing and loops without
    // sleeping. A null limit means no time limit at all.
    TEnd runUntil(const std::function<bool()>& done, std::optional<Clock::duration> limit) {
        const auto start = Clock::now();
        auto nextTick = start + kTick;
        for (;;) {
            link_.processReports();
            if (done()) {
                return TEnd::done;
            }
            if (interrupted) {
                return TEnd::interrupted;
            }
            const auto now = Clock::now();
            if (limit && now - start >= *limit) {
                return TEnd::timedOut;
            }
            if (now >= nextTick) {
                nextTick = now + kTick;
                link_.checkDevices();
                link_.liveSensingTick();
                continue;
            }
            std::unique_lock lock(mutex_);
            // The 100 ms cap matters because a signal does not notify the condition variable; the
            // predicate also catches a wake that came before the wait began.
            wake_.wait_for(lock, std::min<Clock::duration>(nextTick - now, 100ms), [&] { return woken_; });
            woken_ = false;
        }
    }

    // Finds the remote and waits until it answers; the reason on stderr when it does not.
    bool attach() {
        link_.start();
        // An empty device path after start() is taken to mean that no remote was found.
        if (link_.wiiMoteDevice().empty()) {
            err_ << "quillonctl: " << THeadlessWiiPlayer::kNoRemote << "\n";
            return false;
        }
        // Any end other than done, whether the ten seconds ran out or Ctrl+C came, is reported as
        // no answer.
        if (runUntil([&] { return link_.wiiMoteAttached; }, kAnswerWait) != TEnd::done) {
            err_ << "quillonctl: the Wii remote at " << link_.wiiMoteDevice() << " does not answer\n";
            return false;
        }
        // Done only once the remote has answered: the first LED goes on and all reports are
        // enabled.
        link_.setLeds(kLed1);
        link_.setAllReportsOn(true);
        return true;
    }

private:
    void historyLine(const std::string& line) override {
        // Only history lines that mention ERROR or start with "Cannot open" reach stderr; all
        // other history is dropped.
        if (isStringInString("ERROR", line, true) || StartsWith(line, "Cannot open", true)) {
            err_ << "quillonctl: " << line << "\n";
        }
    }
    void reportError(const std::string& message) override { err_ << "quillonctl: " << message << "\n"; }

    std::ostream& err_;
    std::mutex mutex_; // guards woken_, set by the read threads' wake-up call
    std::condition_variable wake_;
    bool woken_ = false;
    // Declared after the mutex, the condition variable and the flag, so those already exist when
    // the controller's callback may first run.
    THidController controller_;
    TWiiMoteLink link_;
    // Default handler until the constructor stores the handler it replaced.
    void (*previousInt_)(int) = SIG_DFL;
    void (*previousTerm_)(int) = SIG_DFL;
};

} // namespace

// Prefers the robot's working copy in its data folder and falls back to the factory copy under the
// codes path; the result may not exist, and callers check.
std::string TQuillonCtl::gesturePatternsFile(const TRobotList& robots, const std::string& robot) {
    const TDataLayout layout(robots);
    const std::string name = layout.robotNameToWiiMotePatternsFilename(robot);
    const std::string working = layout.robotDataPath(robot) + name;
    return fileExists(working) ? working : robotCodesPath() + name;
}

int TQuillonCtl::gesture(const std::vector<std::string>& arguments) {
    // The first argument picks the action and the rest are passed on; with no arguments the action
    // is empty and the usage error follows.
    const std::string action = arguments.empty() ? "" : arguments.front();
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (action == "classify") {
        return classifyGestures(rest);
    }
    if (action == "record") {
        return recordGesture(rest);
    }
    return usageError("gesture needs classify or record");
}

int TQuillonCtl::wii(const std::vector<std::string>& arguments) {
    Options options;
    // No positional arguments; --reports, --robot and --device take values, and --play and -NOUSB
    // are flags.
    if (!parseOptions(arguments, 0, {"--reports", "--robot", "--device"}, {"--play", "-NOUSB"}, options)) {
        return 2;
    }
    // With --play no remote is listed and no reports are dumped here.
    if (findStringInStringArray("--play", options.flags, false) >= 0) {
        return playWithRemote(options);
    }
    const auto reports = options.values.find("--reports");
    // Without --reports the limit is -1, so reports print until Ctrl+C; "--reports 0" ends
    // straight after attaching, since done() holds on the first pass.
    const int limit = reports != options.values.end() ? strToInt(reports->second) : -1;
    TConsoleLink console(err_);
    TWiiMoteLink& link = console.link();
    link.start();
    bool any = false;
    // The listing comes before attach(), so the paths are shown even when the remote then fails to
    // answer.
    for (const THidDeviceInfo& device : console.controller().devices()) {
        if (StartsWith(device.product, TWiiMoteLink::kRemoteNamePrefix, true)) {
            out_ << device.path << "\t" << device.displayName() << "\n";
            any = true;
        }
    }
    if (!any) {
        err_ << "quillonctl: no Wii remote is connected\n";
        return 1;
    }
    out_ << std::flush;
    if (!console.attach()) {
        return 1;
    }
    int shown = 0;
    const auto started = Clock::now();
    // Reports are handled on this thread by the console link's pump, so shown needs no lock.
    link.dataReportHandler = [&](uint8_t id, const TWiiReportData& data, const TWiiDataSample& sample) {
        // Reports that arrive together are handled together: none past the count asked for.
        if ((id != kWiiReportButtons && id != kWiiReportButtonsAccel && id != kWiiReportFull) ||
            (limit >= 0 && shown >= limit)) {
            return;
        }
        char line[160];
        // Seconds since attaching, the held buttons padded to 14 columns and the remote's three
        // axes.
        std::snprintf(line, sizeof line, "%8.3f  %-14s remote %3d %3d %3d",
                      std::chrono::duration<double>(Clock::now() - started).count(),
                      buttonNames(wiiButtonWord(data)).c_str(), sample.wiiMoteX, sample.wiiMoteY,
                      sample.wiiMoteZ);
        out_ << line;
        // Nunchuk values come only with full reports and only while one is attached; C and Z print
        // when their bit is clear.
        if (id == kWiiReportFull && link.nunchakuAttached) {
            std::snprintf(line, sizeof line, "  nunchuk %3d %3d %3d  stick %3d %3d%s%s", sample.nunchakuX,
                          sample.nunchakuY, sample.nunchakuZ, sample.joystickX, sample.joystickY,
                          (sample.nunchakuButtons & 0x02) == 0 ? " C" : "",
                          (sample.nunchakuButtons & 0x01) == 0 ? " Z" : "");
            out_ << line;
        }
        out_ << "\n" << std::flush;
        ++shown;
    };
    // With no limit the predicate never holds, so only Ctrl+C ends the dump.
    console.runUntil([&] { return limit >= 0 && shown >= limit; }, std::nullopt);
    // The handler is cleared before returning because it captures locals of this function.
    link.dataReportHandler = nullptr;
    link.setMotion(false);
    return 0;
}

int TQuillonCtl::playWithRemote(const Options& options) {
    // The real transmitter unless "--device virtual" picks the virtual robot; any other value is a
    // usage error.
    TDeviceChoice devices = TDeviceChoice::realOnly;
    if (!transmitterOption(options, devices)) {
        return 2;
    }
    return withSession(options, devices, [&](TQuillonSession& session) {
        THeadlessWiiPlayer player(session, out_, err_);
        // Held until player.run() returns, so every command the virtual robot receives during the
        // run is printed.
        const auto printing = printVirtualRobot(session);
        return player.run();
    });
}

int TQuillonCtl::recordGesture(const std::vector<std::string>& arguments) {
    Options options;
    // Exactly one positional argument, the gesture name.
    if (!parseOptions(arguments, 1, {"--robot", "--output"}, {}, options)) {
        return 2;
    }
    const std::string& name = options.positional.front();
    // The name becomes part of a folder path, so only a plain file name is accepted.
    if (!isPlainFileName(name)) {
        return usageError("a gesture name is a plain name: " + inputExcerpt(name));
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    std::string file;
    std::string folder;
    // --output names the one file to write and needs no gesture folder; otherwise the folder is
    // made now, so a failure raises before the remote is touched.
    if (const auto output = options.values.find("--output"); output != options.values.end()) {
        file = output->second;
    } else {
        folder = TDataLayout(robots).robotDataPath(robot) + "gestures/" + name + "/";
        if (!forceDirectories(folder)) {
            throw EQuillonError("cannot make the folder " + folder);
        }
    }

    TConsoleLink console(err_);
    TWiiMoteLink& link = console.link();
    if (!console.attach()) {
        return 1;
    }
    out_ << "Hold B, make the gesture \"" << name << "\" and let go of B.\n" << std::flush;
    bool finished = false;
    // Pressing B starts a fresh recording and drops earlier samples; releasing B stops it and
    // marks the take finished, after which further presses are ignored.
    link.dataReportHandler = [&](uint8_t, const TWiiReportData& data, const TWiiDataSample&) {
        const bool held = (wiiButtonWord(data) & kButtonB) != 0;
        if (held && !link.recording && !finished) {
            link.samples.clear();
            link.recording = true;
        } else if (!held && link.recording) {
            link.recording = false;
            finished = true;
        }
    };
    const TConsoleLink::TEnd end =
        console.runUntil([&] { return finished || link.samples.isFull(); }, std::nullopt);
    link.dataReportHandler = nullptr;
    // Cleared again because the buffer may have filled while B was still held.
    link.recording = false;
    link.setMotion(false);
    // On Ctrl+C the take is discarded and the interrupted exit code is returned.
    if (end == TConsoleLink::TEnd::interrupted) {
        err_ << "quillonctl: interrupted; nothing recorded\n";
        return THeadlessRun::kInterruptedExitCode;
    }
    // E.g. a take of 4 samples raises "the gesture was too short: 4 samples" and saves nothing.
    if (link.samples.count() < kMinimumGestureSamples) {
        throw EQuillonError("the gesture was too short: " + SStr(link.samples.count()) + " samples");
    }
    // Numbered only now: the Wii window may have recorded into the same folder meanwhile.
    if (file.empty()) {
        file = saveNumberedWiiTrace(link.samples, folder);
    } else {
        saveWiiTrace(link.samples, file);
    }
    out_ << "Recorded " << link.samples.count() << " samples: " << file << "\n" << std::flush;

    // Classifying is extra: without a patterns file the command succeeds once the trace is saved.
    const std::string patternsFile = gesturePatternsFile(robots, robot);
    if (fileExists(patternsFile)) {
        TWiiClassify classifier(patternsFile);
        TWiiDataConformed conformed;
        const std::string problem = transformWholeRecording(link.samples, conformed);
        // Still exit 0, because the trace was saved even though no gesture was found in it.
        if (!problem.empty()) {
            out_ << "No gesture in it: " << problem << "\n";
            return 0;
        }
        TPNNValueTypeArray activations;
        std::string gesture;
        classifier.classify(conformed, activations, gesture);
        // The file, the winning category and its activation to four decimals, separated by tabs.
        out_ << file << "\t" << gesture << "\t" << std::fixed << std::setprecision(4)
             << classifier.getOutputActivationForCategory(gesture) << "\n";
    }
    return 0;
}

int TQuillonCtl::classifyGestures(const std::vector<std::string>& arguments) {
    Options options;
    // One or more trace files as positional arguments.
    if (!parseOptions(arguments, kOneOrMore, {"--robot"}, {}, options)) {
        return 2;
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const std::string patternsFile = gesturePatternsFile(robots, robot);
    if (!fileExists(patternsFile)) {
        // A missing patterns file raises once, before any trace is read.
        throw EQuillonError(robot + " has no gesture patterns (" + patternsFile + ")");
    }
    TWiiClassify classifier(patternsFile);
    int failures = 0;
    for (const std::string& file : options.positional) {
        TWiiDataSamples samples;
        TWiiDataConformed conformed;
        std::string problem;
        // A load error and a transform problem are handled alike: reported, counted, and the next
        // file is tried.
        try {
            loadWiiTrace(file, samples);
            problem = transformWholeRecording(samples, conformed);
        } catch (const EQuillonError& error) {
            problem = error.what();
        }
        if (!problem.empty()) {
            err_ << "quillonctl: " << file << ": no gesture: " << problem << "\n";
            ++failures;
            continue;
        }
        TPNNValueTypeArray activations;
        std::string name;
        classifier.classify(conformed, activations, name);
        out_ << file << "\t" << name << "\t" << std::fixed << std::setprecision(4)
             << classifier.getOutputActivationForCategory(name) << "\n"
             << std::flush;
    }
    // Exit 1 when any file failed, even if the others were classified, e.g. three files with one
    // unreadable.
    return failures == 0 ? 0 : 1;
}

} // namespace quillon
