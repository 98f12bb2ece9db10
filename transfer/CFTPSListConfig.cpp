#include "transfer/CFTPSListConfig.h"

#include "transfer/TaskErrorCode.h"

int CFTPSListConfig::ftpsList() {
    refusedByUser_ = false;
    if (!beginTLS()) return -1;
    const int answer = ftpList();
    if (!refusedByUser_) return answer;
    // A refusal is no error: the browser gets an empty listing.
    if (fileArray()) fileArray()->clear();
    setTaskErrorCode(TaskErrorCode::kNone);
    return 0;
}

void CFTPSListConfig::setupOpt(char* errorBuffer) {
    CFTPSOperation<CFTPListConfig>::setupOpt(errorBuffer);
    if (!curlHandle_) return;
    // Extended passive mode stays on over TLS.
    curl_easy_setopt(curlHandle_.get(), CURLOPT_FTP_USE_EPSV, 1L);
}

std::vector<std::string> CFTPSListConfig::tlsProbeCommands(const std::vector<std::string>& twinCommands) const {
    (void)twinCommands;
    return {"SYST", "FEAT"};
}
