#pragma once

#include <cstdint>

namespace quillon {

// Messages the program's parts post to its windows; the numbers are those of the original
// window-message protocol, kept so that logs and peers speak the same numbers.
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_HIGHLIGHT_CURRENT_BLOCK = WM_USER + 1;
inline constexpr uint32_t WM_PLAY_HAS_ENDED = WM_USER + 2;
// WM_PLAY_HAS_ENDED's wParam when a live command ended playing: that command is the robot's last order.
inline constexpr uint32_t PLAY_ENDED_BY_LIVE_COMMAND = 1;
inline constexpr uint32_t WM_PAUSE_PLAY = WM_USER + 3;
inline constexpr uint32_t WM_APP_STARTUP = WM_USER + 4;
inline constexpr uint32_t WM_NEW_AUDIO = WM_USER + 5;
inline constexpr uint32_t WM_WAVE_CALLBACK_ERROR = WM_USER + 6;
inline constexpr uint32_t WM_RECO_THREAD_EXCEPTION = WM_USER + 9;
inline constexpr uint32_t WM_RECO_RESULT = WM_USER + 10;
inline constexpr uint32_t WM_RECO_RESULT_TOO_LONG = WM_USER + 11;
inline constexpr uint32_t WM_CHECK_VOLUME_ANALYSIS = WM_USER + 12;
inline constexpr uint32_t WM_HANDLE_WEB_DOCUMENT_COMPLETE = WM_USER + 117;
inline constexpr uint32_t WM_BROADCAST_START_PLAY = WM_USER + 118;
inline constexpr uint32_t WM_BROADCAST_END_PLAY = WM_USER + 119;
inline constexpr uint32_t WM_RESUME_PLAY = WM_USER + 120;
inline constexpr uint32_t WM_HANDLE_PROCESS_SKYPE_QUEUE = WM_USER + 121;
inline constexpr uint32_t WM_ON_SKYPE_AUTHORIZATION = WM_USER + 122;
inline constexpr uint32_t WM_WIIMOTE_BUTTON_UP = WM_USER + 123;
inline constexpr uint32_t WM_WIIMOTE_BUTTON_DOWN = WM_USER + 124;
inline constexpr uint32_t WM_WIIMOTE_GESTURE_START = WM_USER + 125;
inline constexpr uint32_t WM_WIIMOTE_GESTURE_END = WM_USER + 126;
inline constexpr uint32_t WM_BROADCAST_TRIGGER_ROBOT = WM_USER + 127;
inline constexpr uint32_t WM_NUNCHAKU_ATTACHMENT_STATUS = WM_USER + 128;
inline constexpr uint32_t WM_WIIMOTE_ATTACHMENT_STATUS = WM_USER + 129;
inline constexpr uint32_t WM_VOICE_CONTROL_SYSTEM_READY = WM_USER + 130;
// The open utterance has speech in it: a command may follow.
inline constexpr uint32_t WM_RECO_SPEECH_HEARD = WM_USER + 131;

// A window (or a headless stand-in) that receives posted messages. post() never waits for the
// receiver and may be called from any thread.
class TMessageTarget {
public:
    virtual ~TMessageTarget() = default;
    virtual void post(uint32_t message, uint32_t wParam, uint32_t lParam) = 0;
};

} // namespace quillon
