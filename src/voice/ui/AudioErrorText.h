#pragma once

#include <QAudio>

#include <string>

namespace quillon {

// What went wrong with an audio device, in words; recording tells the recorder from the player.
std::string audioErrorText(QAudio::Error error, bool recording);

// A failure to record or play as a window shows it: what cannot be done, then the reason without the
// name of the code that found it.
std::string audioProblemText(const std::string& error, bool recording);

} // namespace quillon
