#pragma once

#include "AudioArrays.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <map>
#include <string>

namespace quillon {

class TCallerVoice;

// A Skype desktop client as far as a controlling program sees it: owns com.Skype.API on the session
// bus, answers Invoke(s) on /com/Skype and sends notifications to the attached program's
// /com/Skype/Client. It lets the program attach (or not, as told), places calls from a caller, streams
// the caller's voice to the audio port the program names, records what the program plays into the call
// and prints the chat messages the program sends. One call at a time.
class TSkypeClientSimulator : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API")

public:
    enum TAttach { atGranted, atRefused, atPending, atOffline };

    struct TSettings {
        TAttach attach = atGranted;
        QString caller = "friend";
        // After the program has attached; negative: no call until asked for.
        int callAfterMs = 1000;
        int ringForMs = 60'000;
        // Said after this prompt (the "talk now" beep) has played: the calibration's reading.
        QString voiceFile;
        QString talkAfterPrompt = "beep.wav";
        // Said one after the other once voice control listens (the call's video send has started).
        QStringList sayFiles;
        int sayAfterMs = 1500;
        int sayGapMs = 3000;
        // After the last of sayFiles; negative: the caller stays on.
        int hangUpAfterMs = -1;
        int noiseLevel = 30;
        QString recordFile;
        bool exitAfterCall = false;
        bool verbose = false;
    };

    TSkypeClientSimulator(TSettings settings, QObject* parent = nullptr);
    ~TSkypeClientSimulator() override;

    // Takes the bus name; false, with the reason printed, when it cannot.
    bool start();
    // Commands from standard input: "call [HANDLE]", "say FILE", "hangup", "quit".
    void command(const QString& line);
    // Writes the recording, if one is asked for.
    void finish();

public slots:
    QString Invoke(const QString& command);

private:
    enum TCallStatus { csNone, csRinging, csInProgress };

    QString handle(const QString& command);
    QString alterCall(int callID, const QString& action);
    void placeCall(const QString& caller);
    void answer();
    void endCall(const QString& status);
    void notify(const QString& line);
    void playIntoCall(const QString& fileName);
    void stopPlaying();
    void sayNext();
    void say(const QString& fileName);
    void print(const QString& line) const;
    int64_t callPosition() const;

    TSettings settings_;
    QDBusConnection bus_;
    QString controller_;
    bool attached_ = false;
    QStringList applications_;

    int nextCallID_ = 1218;
    int callID_ = -1;
    QString callCaller_;
    TCallStatus callStatus_ = csNone;
    std::chrono::steady_clock::time_point answeredAt_;
    QTimer ringTimer_;
    QTimer durationTimer_;
    int duration_ = 0;
    TCallerVoice* voice_ = nullptr;
    int sayIndex_ = 0;
    bool sayStarted_ = false;

    int nextChatMessage_ = 100;
    std::map<QString, QString> chats_; // chat name -> partner

    // What the program played into the call, at 16000 samples per second from the answer on.
    TDynamicSmallIntArray recording_;
    int64_t promptEnd_ = 0;
};

} // namespace quillon
