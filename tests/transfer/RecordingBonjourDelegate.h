/*
 * Turns each callback of the discovery object into one line of text, appended in call order, so
 * that a test can compare the whole run of reports, with its order and repeats, against a list of
 * expected strings.
 */
#pragma once
#include "transfer/CSMBBonjour.h"

#include <string>
#include <vector>

namespace quilltest {

// Records the discovery object's reports as lines of text.
class RecordingBonjourDelegate : public CSMBBonjourDelegate {
public:
    std::vector<std::string> events;
    void CSMBBonjourDidRecvHostIpAddressAndWorkgroup(CSMBBonjour&, const std::string& host, const std::string& ip,
                                                     const std::string& workgroup) override {
        events.push_back("host " + host + " " + ip + " " + workgroup);
    }
    void CSMBBonjourDidRemoveHost(CSMBBonjour&, const std::string& host) override {
        events.push_back("removed " + host);
    }
    void CSMBBonjourDidFinished(CSMBBonjour&) override { events.push_back("finished"); }
};

}  // namespace quilltest
