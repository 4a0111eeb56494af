#pragma once

#include <QAudio>

#include <string>

namespace quillon {

// What went wrong with an audio device, in words; recording tells the recorder from the player.
std::string audioErrorText(QAudio::Error error, bool recording);

} // namespace quillon
