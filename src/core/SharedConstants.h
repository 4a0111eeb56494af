#pragma once

// Names shared by several parts of the program: folders of the installation tree, file names,
// special usage labels of robot commands and playback markers, configuration sections and keys.
namespace quillon {

// Folders of the installation tree, relative to the program folder.
inline constexpr const char* DATA_FOLDER = "data/";
inline constexpr const char* CODES_FOLDER = "codes/";
// Example scripts of each robot (examples/<ROBOT>/), given to a user the first time the robot is prepared.
inline constexpr const char* EXAMPLES_FOLDER = "examples/";
inline constexpr const char* SCRIPT_FILES_FOLDER = "script_files/";
inline constexpr const char* GRAPHICS_FOLDER = "graphics/";
inline constexpr const char* DOCS_FOLDER = "docs/";
inline constexpr const char* HELP_FOLDER = "help/";
inline constexpr const char* AUDIO_FOLDER = "audio/";
inline constexpr const char* SPHINX_FOLDER = "sphinx/";
inline constexpr const char* VIDEO_FOLDER = "video/";
inline constexpr const char* TEMP_FOLDER = "temp/";
inline constexpr const char* DEFAULT_USER_SCRIPTS_FOLDER = "default";
inline constexpr const char* DOWNLOADED_SCRIPTS_FOLDER = "downloaded";

inline constexpr const char* ROBOT_LIST_FILENAME = "ROBOT-LIST.TXT";
inline constexpr const char* SCRIPT_FILE_EXTENSION = "rsm";
inline constexpr const char* TRIGGER_SCRIPT_PARAMETER_FILENAME = "trigger-script-parameter.txt";
inline constexpr const char* ERROR_LOG_FILENAME = "quillon-errors.txt";

// Special blocks of the script canvas.
inline constexpr const char* START_BUTTON_BITMAP = "start-button.bmp";
inline constexpr const char* START_BLOCK_NAME = "start";
inline constexpr const char* TRASHCAN_BITMAP = "trashcan.bmp";
inline constexpr const char* TRASHCAN_BLOCK_NAME = "trash";

// Special usage labels of robot commands and playback markers.
inline constexpr const char* LABEL_NONE = "none";
inline constexpr const char* SCRIPT_RESET_OCCURRED = "script_reset_occurred";
inline constexpr const char* LABEL_GUARD = "guard";
inline constexpr const char* LABEL_RESET = "reset";
inline constexpr const char* LABEL_IGNORE_ON = "ignore_on";
inline constexpr const char* LABEL_IGNORE_OFF = "ignore_off";
inline constexpr const char* LABEL_WAIT = "wait";
inline constexpr const char* LABEL_WAKE_UP = "wake_up";
inline constexpr const char* LABEL_AGAIN = "again";
inline constexpr const char* LABEL_WAIT_FOR_TRIGGER = "wait_for_trigger";
inline constexpr const char* LABEL_TRIGGER_PREFIX = "trigger_";
inline constexpr const char* LABEL_SLEEP = "sleep";
inline constexpr const char* LABEL_STOP = "stop";
inline constexpr const char* LABEL_TEST = "test";
inline constexpr const char* LABEL_NOISY_ROBOT = "noisy_robot";
inline constexpr const char* LABEL_TOGGLE_VISION_SENSORS = "toggle_vision_sensors";
inline constexpr const char* LABEL_TOGGLE_SONIC_SENSORS = "toggle_sonic_sensors";

// Place-holders of the help documents.
inline constexpr const char* PLACEHOLDER_NOISY_ROBOT = "%ROBOT_COMMAND_NOISY_ROBOT%";
inline constexpr const char* PLACEHOLDER_TEST = "%ROBOT_COMMAND_TEST%";

// Pseudo command that makes the playback engine clear the transmitter.
inline constexpr const char* STOP_TRANSMITTING = "STOP_TRANSMITTING";

inline constexpr const char* PROGRAM_VERSION = "4.0.0.3a";

// Video help pages and their place-holder.
inline constexpr const char* VIDEO_HELP_LIST_FILE = "video-help-youtube-url.txt";
inline constexpr const char* VIDEO_HELP_TEMPLATE_PAGE = "videohelp.html";
inline constexpr const char* VIDEO_HELP_READY_PAGE = "videohelp-ready.html";
inline constexpr const char* VIDEO_HELP_ERROR_PAGE = "videohelp-error.html";
inline constexpr const char* VIDEO_FILE_NAME_PLACEHOLDER = "%%VIDEO_FILE_NAME%%";

inline constexpr const char* LOCAL_HOST_ADDRESS = "127.0.0.1";

// The pseudo robot that stands for every robot.
inline constexpr int ROBOT_ID_ALL = 1;
inline constexpr const char* ROBOT_ID_ALL_NAME = "ROBOT_ID_ALL";

// Configuration sections and keys.
inline constexpr const char* SECTION_MAIN_CONFIGURATION = "MAIN_CONFIGURATION";
inline constexpr const char* SECTION_WIIMOTE = "WIIMOTE";
inline constexpr const char* SECTION_SKYPE = "SKYPE";
inline constexpr const char* KEY_USER_SIGNATURE = "USER_SIGNATURE";
inline constexpr const char* KEY_CURRENT_ROBOT = "CURRENT_ROBOT";
// The maker's web addresses: the news page's base address, the support forum, the bug-report mail.
inline constexpr const char* KEY_NEWS_URL = "NEWS_URL";
inline constexpr const char* KEY_FORUM_URL = "FORUM_URL";
inline constexpr const char* KEY_BUG_REPORT_ADDRESS = "BUG_REPORT_ADDRESS";
// The script bank's site root; empty until the user sets one.
inline constexpr const char* KEY_SCRIPT_BANK_URL = "SCRIPT_BANK_URL";
// Drag and focus details in the Scripting Workshop's status bar; off unless the user turns it on.
inline constexpr const char* KEY_DIAGNOSTICS = "DIAGNOSTICS";
// "virtual" shows the commands on the virtual robot without looking for a transmitter.
inline constexpr const char* KEY_INFRARED_DEVICE = "INFRARED_DEVICE";
// The LEGO tower's serial port; empty: every serial port is tried.
inline constexpr const char* KEY_TOWER_PORT = "TOWER_PORT";
// The descriptions of the sound devices voice control records from and plays to; empty: the system's.
inline constexpr const char* KEY_AUDIO_INPUT_DEVICE = "AUDIO_INPUT_DEVICE";
inline constexpr const char* KEY_AUDIO_OUTPUT_DEVICE = "AUDIO_OUTPUT_DEVICE";
// The start-up warning that no transmitter was found, turned off by its "Don't show this again".
inline constexpr const char* KEY_HIDE_TRANSMITTER_WARNING = "HIDE_TRANSMITTER_WARNING";

inline constexpr const char* KEY_GESTURE_DETECTION_STDDEV = "GESTURE_DETECTION_STDDEV";
inline constexpr const char* KEY_ATREST_DETECTION_STDDEV = "ATREST_DETECTION_STDDEV";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_MEAN_X = "WIIMOTE_ACCELEROMETER_MEAN_X";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_MEAN_Y = "WIIMOTE_ACCELEROMETER_MEAN_Y";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_MEAN_Z = "WIIMOTE_ACCELEROMETER_MEAN_Z";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_MEAN_X = "NUNCHAKU_ACCELEROMETER_MEAN_X";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_MEAN_Y = "NUNCHAKU_ACCELEROMETER_MEAN_Y";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_MEAN_Z = "NUNCHAKU_ACCELEROMETER_MEAN_Z";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_X = "WIIMOTE_ACCELEROMETER_ATREST_LOW_X";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_Y = "WIIMOTE_ACCELEROMETER_ATREST_LOW_Y";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_ATREST_LOW_Z = "WIIMOTE_ACCELEROMETER_ATREST_LOW_Z";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_X = "WIIMOTE_ACCELEROMETER_ATREST_HIGH_X";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Y = "WIIMOTE_ACCELEROMETER_ATREST_HIGH_Y";
inline constexpr const char* KEY_WIIMOTE_ACCELEROMETER_ATREST_HIGH_Z = "WIIMOTE_ACCELEROMETER_ATREST_HIGH_Z";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_X = "NUNCHAKU_ACCELEROMETER_ATREST_LOW_X";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_Y = "NUNCHAKU_ACCELEROMETER_ATREST_LOW_Y";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_ATREST_LOW_Z = "NUNCHAKU_ACCELEROMETER_ATREST_LOW_Z";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_X =
    "NUNCHAKU_ACCELEROMETER_ATREST_HIGH_X";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Y =
    "NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Y";
inline constexpr const char* KEY_NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Z =
    "NUNCHAKU_ACCELEROMETER_ATREST_HIGH_Z";

} // namespace quillon
