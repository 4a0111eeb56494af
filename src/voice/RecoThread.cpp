/*
 * Runs the speech engine on a thread of its own and links it to the main thread and the client
 * window. Execute opens the engine, then loops: it runs the call waiting in the mailbox or, while
 * an utterance is open, feeds the engine one buffer from the chosen audio source, then sleeps up
 * to kIdleWait unless woken. Callers go through handOver and waitForCompletionEvent, which match
 * completions to numbered tickets under mailboxMutex_. Texts for the client travel as numbers that
 * takePostedText redeems.
 */
#include "RecoThread.h"

#include "AppPaths.h"
#include "QuillonError.h"
#include "SphinxLink.h"
#include "Trace.h"
#include "WindowMessages.h"
#include "WorkerExceptions.h"

#include <utility>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

std::string timedOut(const std::string& name) {
    return "(TRecoThread.\"" + name + "\") Wait for completion timed out.";
}

} // namespace

// An empty speechFolder takes the library and the working folder from two AppPaths folders, while
// a given one serves as both. libraryFolder_ is declared first, so it copies speechFolder before
// speechFolder_ moves it.
TRecoThread::TRecoThread(bool createSuspended, std::string speechFolder)
    : libraryFolder_(speechFolder.empty() ? factorySpeechFolder() : speechFolder),
      speechFolder_(speechFolder.empty() ? quillon::speechFolder() : std::move(speechFolder)) {
    if (!createSuspended) {
        start();
    }
}

TRecoThread::~TRecoThread() {
    terminate();
}

void TRecoThread::start() {
    // Starts at most once: not while the thread runs, and never after terminate().
    if (!thread_.joinable() && !terminated_) {
        thread_ = std::thread([this] { Execute(); });
    }
}

void TRecoThread::terminate() {
    {
        const std::lock_guard lock(mailboxMutex_);
        terminated_ = true;
    }
    wake_.notify_all();
    completion_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TRecoThread::releaseClient(TMessageTarget* client) {
    // Clears client_ only when it still holds this client, so releasing an old window leaves a
    // newer client set by getBeginUtterance_SyncCall in place.
    client_.compare_exchange_strong(client, nullptr);
}

void TRecoThread::releaseAudioSource(TRecoAudioSource* recorder) {
    const std::lock_guard lock(sourcesMutex_);
    recorder_.compare_exchange_strong(recorder, nullptr);
}

void TRecoThread::releaseCallAudio(TCallAudioSource* call) {
    const std::lock_guard lock(sourcesMutex_);
    callAudio_.compare_exchange_strong(call, nullptr);
}

bool TRecoThread::waitForReady(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mailboxMutex_);
    // Returns false on time-out, and also when the thread ended because the engine failed to open.
    completion_.wait_for(lock, timeout, [&] { return ready_.load() || finished_.load(); });
    return ready_;
}

std::string TRecoThread::failure() const {
    const std::lock_guard lock(textsMutex_);
    return failure_;
}

void TRecoThread::setAudioSources(TRecoAudioSource* recorder, TCallAudioSource* call) {
    const std::lock_guard lock(sourcesMutex_);
    recorder_ = recorder;
    callAudio_ = call;
}

void TRecoThread::checkNoUtterance(const char* operation) const {
    // The end-utterance and phonetic-definition getters skip this check, while the other getters
    // here refuse while an utterance is open.
    if (utteranceInProgress_) {
        throw EQuillonError(std::string("(TRecoThread.") + operation + ") An utterance is in progress.");
    }
}

TBeginUtterance_SyncCall& TRecoThread::getBeginUtterance_SyncCall(TMessageTarget* client) {
    if (utteranceInProgress_) {
        throw EQuillonError("(TRecoThread.getBeginUtterance_SyncCall) An utterance is already in progress.");
    }
    if (client == nullptr) {
        throw EQuillonError("(TRecoThread.getBeginUtterance_SyncCall) Client form handle must be valid.");
    }
    client_ = client;
    return beginUtterance_;
}

TEndUtterance_SyncCall& TRecoThread::getEndUtterance_SyncCall() {
    return endUtterance_;
}

TVolumeAnalysis_SyncCall& TRecoThread::getVolumeAnalysis_SyncCall() {
    checkNoUtterance("getVolumeAnalysis_SyncCall");
    return volumeAnalysis_;
}

TCalibrateMicrophone_SyncCall& TRecoThread::getCalibrateMicrophone_SyncCall() {
    checkNoUtterance("getCalibrateMicrophone_SyncCall");
    return calibrateMicrophone_;
}

TSetAudioLogging_SyncCall& TRecoThread::getSetAudioLogging_SyncCall() {
    checkNoUtterance("getSetAudioLogging_SyncCall");
    return setAudioLogging_;
}

TSetVolumeThresholds_SyncCall& TRecoThread::getSetVolumeThresholds_SyncCall() {
    checkNoUtterance("getSetVolumeThresholds_SyncCall");
    return setVolumeThresholds_;
}

TCreateWaveFile_SyncCall& TRecoThread::getCreateWaveFile_SyncCall() {
    checkNoUtterance("getCreateWaveFile_SyncCall");
    return createWaveFile_;
}

TRecoFromFile_SyncCall& TRecoThread::getRecoFromFile_SyncCall() {
    checkNoUtterance("getRecoFromFile_SyncCall");
    return recoFromFile_;
}

TSetContext_SyncCall& TRecoThread::getSetContext_SyncCall() {
    checkNoUtterance("getSetContext_SyncCall");
    return setContext_;
}

TResetEngine_SyncCall& TRecoThread::getResetEngine_SyncCall() {
    checkNoUtterance("getResetEngine_SyncCall");
    return resetEngine_;
}

TSet_N_SyncCall& TRecoThread::getSet_N_SyncCall() {
    checkNoUtterance("getSet_N_SyncCall");
    return set_N_;
}

uint64_t TRecoThread::handOver(TRecoThreadSyncCall& call, const Clock::time_point& deadline,
                               const std::function<void()>& store) {
    // Runs on the caller's thread with the call's deadline, which is started plus its time-out, so
    // time spent here counts against it.
    std::unique_lock lock(mailboxMutex_);
    // A call of the same kind that timed out may still be running: its arguments must not change
    // under it, so this one waits for it within its own time-out.
    completion_.wait_until(lock, deadline, [&] { return runningCall_ != &call || finished_ || terminated_; });
    if (finished_ || terminated_) {
        lock.unlock();
        throw EQuillonError(endedError(call.name()));
    }
    // Reached only when the earlier run of this same call is still going at the deadline.
    if (runningCall_ == &call) {
        throw EQuillonError(timedOut(call.name()));
    }
    // Arguments change only here, under the lock, once no run of this call is left.
    store();
    pendingCall_ = &call;
    // Tickets start at 1 and never repeat: the first call gets 1, the next 2, so 0 can mean that
    // no caller waits.
    pendingTicket_ = ++issuedTicket_;
    const uint64_t ticket = pendingTicket_;
    awaitedTicket_ = ticket;
    lock.unlock();
    wake_.notify_all();
    return ticket;
}

// Waits until the ticket is completed, the thread ends, or started plus timeoutMs has passed.
// Example: call 1 timed out and call 2 holds ticket 2. Call 1 finishing late sets completedTicket_
// to 1, which is below 2, so caller 2 keeps waiting.
void TRecoThread::waitForCompletionEvent(const std::string& name, int timeoutMs, uint64_t ticket,
                                         const Clock::time_point& started) {
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    bool completed = false;
    bool ended = false;
    std::exception_ptr error;
    {
        std::unique_lock lock(mailboxMutex_);
        completion_.wait_until(lock, started + timeout,
                               [&] { return completedTicket_ >= ticket || finished_ || terminated_; });
        completed = completedTicket_ >= ticket;
        if (completed) {
            error = std::exchange(completedError_, nullptr);
        }
        ended = finished_ || terminated_;
        // From here on a late completion is no longer this caller's to hear of.
        awaitedTicket_ = 0;
    }
    // The call's own failure says more than a time-out that ran out while it failed.
    if (error) {
        std::rethrow_exception(error);
    }
    // A thread that has ended serves no more calls: no use waiting out the time-out.
    if (!completed && ended) {
        throw EQuillonError(endedError(name));
    }
    // Also reached by a call that did complete: once more than timeoutMs has passed since started,
    // it is reported as timed out rather than as done.
    if (Clock::now() - started > timeout) {
        throw EQuillonError(timedOut(name));
    }
}

std::string TRecoThread::endedError(const std::string& name) const {
    const std::string why = failure();
    return "(TRecoThread." + name + ") The recognition thread has ended" + (why.empty() ? "." : ": " + why);
}

void TRecoThread::Execute() {
    utteranceInProgress_ = false;
    debugMessage("============================================================================");
    debugMessage("Starting speech engine.");
    std::unique_ptr<TSphinxLink> link;
    try {
        link = std::make_unique<TSphinxLink>(libraryFolder_, speechFolder_, "config-sphinx.txt");
    } catch (const std::exception& error) {
        // Without an engine no request can be served: the thread ends, and later requests are refused.
        {
            const std::lock_guard lock(textsMutex_);
            failure_ = error.what();
        }
        reportFailure(error.what());
    }
    if (link) {
        {
            const std::lock_guard lock(mailboxMutex_);
            ready_ = true;
        }
        completion_.notify_all();
    }
    while (link && !terminated_) {
        TRecoThreadSyncCall* call = nullptr;
        uint64_t ticket = 0;
        {
            const std::lock_guard lock(mailboxMutex_);
            // swap takes the waiting call and leaves the slot empty; runningCall_ then tells
            // handOver that this call is still in use.
            std::swap(call, pendingCall_);
            ticket = pendingTicket_;
            runningCall_ = call;
        }
        if (call != nullptr) {
            syncCall(*call, ticket, *link);
        } else if (utteranceInProgress_) {
            feedAudio(*link);
        }
        std::unique_lock lock(mailboxMutex_);
        // Sleeps up to kIdleWait (25 ms) between turns, and only a new call or terminate() cuts it
        // short. While an utterance is open and no call comes, a buffer is pulled about every 25
        // ms plus the step's own time.
        wake_.wait_for(lock, kIdleWait, [&] { return pendingCall_ != nullptr || terminated_.load(); });
    }
    link.reset();
    {
        const std::lock_guard lock(mailboxMutex_);
        finished_ = true;
    }
    completion_.notify_all();
}

// Runs one call's engine operation and settles who hears of its failure: the caller when it still
// waits on this ticket, otherwise the worker error handler.
void TRecoThread::syncCall(TRecoThreadSyncCall& call, uint64_t ticket, TSphinxLink& link) {
    std::exception_ptr error;
    std::string text;
    try {
        call.doSyncCall(link);
    } catch (const std::exception& failure) {
        error = std::current_exception();
        text = failure.what();
        trace("voice", "(TRecoThread." + call.name() + ") " + text);
    }
    bool callerWaits = false;
    {
        const std::lock_guard lock(mailboxMutex_);
        runningCall_ = nullptr;
        completedTicket_ = ticket;
        callerWaits = awaitedTicket_ == ticket;
        // Moved, not copied: from here on only the caller touches the error, after taking the lock.
        completedError_ = callerWaits ? std::move(error) : nullptr;
    }
    completion_.notify_all();
    // Only reached with a live error when the caller is not waiting; when it is, the error was
    // moved out above.
    if (!callerWaits && error) {
        // The caller gave up waiting (timed out); nobody else would hear of it.
        reportWorkerException(text);
    }
}

// Takes one buffer at kSampleRate, gives it to the engine and, once the engine says the utterance
// is over, ends it and posts the result. Any failure abandons the utterance.
void TRecoThread::feedAudio(TSphinxLink& link) {
    try {
        bool overflow = false;
        TDynamicCharArray bytes;
        {
            const std::lock_guard lock(sourcesMutex_);
            TCallAudioSource* call = callAudio_;
            // The call's audio wins only while its video send has started; otherwise the
            // microphone recorder is used, and with neither set nothing is fed.
            TRecoAudioSource* source = call != nullptr && call->videoSendStarted() ? call : recorder_.load();
            if (source == nullptr) {
                return;
            }
            source->getBuffer(overflow, kSampleRate, bytes);
        }
        if (overflow) {
            throw EQuillonError("(TRecoThread.Execute) Audio queue oveflow occurred.");
        }
        if (bytes.size() <= 1) {
            return;
        }
        bool tooLong = false;
        int speechMs = 0;
        const bool over = link.processAudio(bytes, tooLong, &speechMs);
        noticeSpeech(speechMs);
        if (!over) {
            return;
        }
        std::string stats;
        const std::string text = link.endUtterance(stats);
        // Cleared once the engine has ended the utterance, so later turns feed nothing until a new
        // begin.
        utteranceInProgress_ = false;
        if (tooLong) {
            postMessage(WM_RECO_RESULT_TOO_LONG);
        } else {
            postResult(stats, text);
        }
    } catch (const std::exception& error) {
        // Audio was lost or the engine failed mid-utterance: this utterance can give no sound result,
        // so it ends here and the client may begin the next one.
        abandonUtterance(link);
        reportFailure(error.what());
    }
}

void TRecoThread::utteranceBegun() {
    speechHeardMs_ = 0;
    speechToldAt_ = {};
}

// Example: counts of 0, 200, 200, 400 over four turns. 200 is new speech and tells the client, and
// the repeated 200 does not. 400 is speech again but tells only when kSpeechNoticePeriod (1000 ms)
// has passed since the last notice.
void TRecoThread::noticeSpeech(int speechMs) {
    // The count grows with every speech frame (and starts again after a false start): silence and
    // noise after a click leave it as it was.
    const bool speaking = speechMs > 0 && speechMs != speechHeardMs_;
    speechHeardMs_ = speechMs;
    if (!speaking) {
        return;
    }
    // Told again while the speech goes on, so that what the client prepared stays ready until the result.
    const auto now = Clock::now();
    // The clock's epoch means the client has not yet heard of speech in this utterance, so the
    // first speech always tells.
    if (speechToldAt_ == Clock::time_point{} || now - speechToldAt_ >= kSpeechNoticePeriod) {
        speechToldAt_ = now;
        postMessage(WM_RECO_SPEECH_HEARD);
    }
}

void TRecoThread::abandonUtterance(TSphinxLink& link) {
    try {
        link.endUtterance();
    } catch (const std::exception& error) {
        // The failure being reported already says what went wrong.
        trace("voice", std::string("(TRecoThread.abandonUtterance) ") + error.what());
    }
    utteranceInProgress_ = false;
}

// Example: at 4294967295 the increment wraps to 0, which is skipped, so the next number is 1.
uint32_t TRecoThread::keepText(const std::string& text) {
    const std::lock_guard lock(textsMutex_);
    // 0 means no text; the numbers wrap long after any receiver has taken its texts.
    if (++lastTextId_ == 0) {
        ++lastTextId_;
    }
    postedTexts_[lastTextId_] = text;
    return lastTextId_;
}

std::string TRecoThread::takePostedText(uint32_t id) {
    const std::lock_guard lock(textsMutex_);
    const auto found = postedTexts_.find(id);
    if (found == postedTexts_.end()) {
        return {};
    }
    std::string text = std::move(found->second);
    postedTexts_.erase(found);
    return text;
}

void TRecoThread::postResult(const std::string& stats, const std::string& text) {
    // Without a client nothing is kept, so no text waits for a receiver that will never come.
    if (TMessageTarget* client = client_.load()) {
        // Stats number first, text number second; the receiver takes each with takePostedText,
        // which frees it.
        client->post(WM_RECO_RESULT, keepText(stats), keepText(text));
    }
}

void TRecoThread::reportFailure(const std::string& text) {
    trace("voice", "recognition failure: " + text);
    // An error has no help context here: wParam 0.
    if (TMessageTarget* client = client_.load()) {
        client->post(WM_RECO_THREAD_EXCEPTION, 0, keepText(text));
    } else {
        reportWorkerException(text);
    }
}

void TRecoThread::postMessage(uint32_t message) {
    if (TMessageTarget* client = client_.load()) {
        client->post(message, 0, 0);
    }
}

} // namespace quillon
