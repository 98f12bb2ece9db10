// The replies of the maker's service as the application reads them: the
// remote-options reply stored by the application delegate (review, version,
// advertising and option sections), the message check's fields and messages,
// the music-sharing switch, the app list's entries, and the version texts
// and store links taken from them.
#include "FuzzContainer.h"
#include "promotion/CAskForVersion.h"
#include "promotion/CMusicSharingManager.h"
#include "promotion/CellForTarnwellApps.h"
#include "promotion/InterfaceCaller.h"
#include "promotion/Msg.h"
#include "promotion/Obj_StoreProduct_Caller.h"
#include "promotion/V_loadCheck.h"
#include "platform/services/HttpClient.h"
#include "shell/CAppDelegate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::container();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::HttpResponse response;
    response.status = 200;
    response.body.assign(reinterpret_cast<const char*>(data), size);
    const auto reply = InterfaceCaller::dealWithResponse(response);

    // Stored even when it is no object (it is then left alone).
    static const auto delegate = std::make_shared<CAppDelegate>();
    delegate->interfaceCallerEndWithData(reply);
    if (!reply) return 0;

    (void)CMusicSharingManager::switchValue(*reply);
    for (const char* key : {"flag_show_msg", "flag_msg_type", "flag_msg_show_type", "button_yes_title",
                            "button_no_title", "msg_intermission"}) {
        (void)V_loadCheck::leadingInteger(V_loadCheck::replyText(*reply, key));
    }
    if (auto messages = V_loadCheck::getMsg(*reply)) {
        for (const auto& message : *messages) (void)message;
    }
    if (reply->is_array()) {
        for (const auto& entry : *reply) {
            if (!entry.is_object()) continue;
            (void)Msg::fromReplyObject(entry);
            const std::string link = CellForTarnwellApps::entryText(entry, "url");
            (void)Obj_StoreProduct_Caller::storeIdentifier(link);
            (void)CAskForVersion::compareVersions(CellForTarnwellApps::entryText(entry, "version"), "1.2.10");
        }
    }
    const auto version = V_loadCheck::replyText(*reply, "version");
    if (version) (void)CAskForVersion::compareVersions(*version, "3.4");
    return 0;
}
