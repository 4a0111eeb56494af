// Lines from the Skype client (one notification or reply a line): through the command manager to a
// subscriber that answers calls, asks for the caller and writes to the chat the way the Skype link
// does, so replies meet the transactions they complete; and each line through every parser.

#include "SkypeCommManager.h"
#include "SkypeData.h"
#include "TextHelpers.h"

#include <algorithm>
#include <memory>

using namespace quillon;

namespace {

const char* const kSubscriber = "fuzz";

void react(TSkypeCommManager& manager, TSkypeData& data) {
    if (auto* call = dynamic_cast<TSKD_CallStatus*>(&data)) {
        if (call->status == "RINGING") {
            manager.cmdGetCallPartnerHandle(kSubscriber, *call);
        } else if (call->status == "INPROGRESS") {
            manager.sendIncomingAudioToUs(kSubscriber, call->callID, 40123);
            manager.startSendingVideo(kSubscriber, call->callID);
        }
    } else if (auto* property = dynamic_cast<TSKD_CallPropertyData*>(&data)) {
        manager.cmdAnswerCall(kSubscriber, property->callID);
        manager.createChat(kSubscriber, property->propertyValue);
    } else if (auto* chat = dynamic_cast<TSKD_ChatData*>(&data)) {
        manager.sendChatMessage(kSubscriber, chat->chatName, "WALK FORWARD");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TDynamicStringArray parserClasses{"TSKD_CallStatus",       "TSKD_CallVideoStatus",
                                                   "TSKD_StreamData",       "TSKD_ChatData",
                                                   "TSKD_CallPropertyData", "TSKD_SimpleCommand"};
    TSkypeCommManager manager;
    manager.subscribe(
        kSubscriber, [](const std::string&) {}, [](const std::string&) { return true; },
        [&manager](TSkypeData& parsed) { react(manager, parsed); });
    manager.createSkypeApplication(kSubscriber, "quillonskype");
    std::vector<std::unique_ptr<TSkypeData>> parsers;
    for (const std::string& name : parserClasses) {
        parsers.push_back(createSkypeData(name));
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        manager.processNewData(line);
        for (const auto& parser : parsers) {
            parser->parseNewData(line);
        }
        start = end + 1;
    }
    return 0;
}
