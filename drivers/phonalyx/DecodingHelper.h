#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quillon::phonalyx {

// A second thread for the decoders that hear the same audio as the grammar: each piece of audio is
// decoded by both threads at once, and run() returns when both are done, so nothing else of the
// engine ever runs on two threads. On a machine with two cores the rejection decoders then add little
// to the time an utterance takes.
class TDecodingHelper {
public:
    TDecodingHelper();
    ~TDecodingHelper();
    TDecodingHelper(const TDecodingHelper&) = delete;
    TDecodingHelper& operator=(const TDecodingHelper&) = delete;

    // Runs helperPart on the helper thread while ownPart runs on the caller's; returns when both have
    // ended. An exception of either is thrown here (the caller's first), after both have ended.
    void run(const std::function<void()>& helperPart, const std::function<void()>& ownPart);

private:
    void serve();

    std::mutex mutex_; // guards job_, failure_, stopping_
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quillon::phonalyx
