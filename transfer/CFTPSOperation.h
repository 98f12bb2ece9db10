#pragma once
#include "transfer/CFTPConfig.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPSTask.h"

#include <memory>
#include <string>
#include <vector>

// An FTP operation class (the twin) run over TLS: the twin's exchange with
// the TLS half's scheme, options, AUTH watch and go-on rule. The TLS half
// comes first, so it is destroyed last: libcurl still calls its socket
// callbacks while the twin releases the handle.
template <class Twin>
class CFTPSOperation : public CFTPSConfig, public Twin {
public:
    void setupOpt(char* errorBuffer) override {
        Twin::setupOpt(errorBuffer);
        setupTLSOpt(this->curlHandle_.get(), this->hostIPAddress_);
    }

    void resetNewestConnection() override { resetNewestSocket(); }

    // The operation's task record as an FTPS task.
    std::shared_ptr<CFTPSTask> ftpsTask() const { return std::dynamic_pointer_cast<CFTPSTask>(this->task()); }

    // Begins observing "cURL Exit Thread!" (main thread, once the operation
    // is held by a shared pointer).
    void observeExit() {
        std::shared_ptr<CFTPSConfig> self = std::dynamic_pointer_cast<CFTPSOperation>(this->shared_from_this());
        observeExitNotification(std::static_pointer_cast<void>(self));
    }

protected:
    using Probe = typename Twin::Probe;

    // Takes the server's name, port and stored certificate; false without an
    // FTPS task and record (nothing is sent then).
    bool beginTLS() {
        auto t = ftpsTask();
        auto host = t ? t->ftpsHostObject() : nullptr;
        if (!host) return false;
        prepareTLS(host);
        return true;
    }

    std::string urlPrefix() const override { return tlsURLPrefix(); }

    void readCommandLine(const char* word, const char* line) override {
        Twin::readCommandLine(word, line);
        watchCommand(word);
    }

    void readReplyLine(const std::string& code, const char* text, const char* line) override {
        watchReply(code);
        Twin::readReplyLine(code, text, line);
    }

    // The commands of the probe; the twin's by default.
    virtual std::vector<std::string> tlsProbeCommands(const std::vector<std::string>& twinCommands) const {
        return twinCommands;
    }
    // Only the listing asks the user about a refused certificate.
    virtual bool asksTrust() const { return false; }

    Probe runProbe(const std::vector<std::string>& commands, bool postQuote) override {
        const std::vector<std::string> probe = tlsProbeCommands(commands);
        std::shared_ptr<CFTPSConfig> self = std::dynamic_pointer_cast<CFTPSOperation>(this->shared_from_this());
        const TlsProbe outcome = runTLSProbe([&] { return this->performProbeCommands(probe, postQuote); },
                                             [this](CURLcode result) { this->setCurlErrorCode(result); },
                                             [this] { return this->isSupportFeat(); }, ftpsTask(), asksTrust(), self);
        switch (outcome) {
        case TlsProbe::succeeded:
            return Probe::succeeded;
        case TlsProbe::failedGoOn:
            return Probe::failedGoOn;
        case TlsProbe::refusedByUser:
            refusedByUser_ = true;
            return Probe::failed;
        case TlsProbe::failed:
            break;
        }
        return Probe::failed;
    }

    // The user refused the certificate (or the question was cancelled).
    bool refusedByUser_ = false;
};
