#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pdf/PdfFile.h"
#include "platform/pdf/PdfMessage.h"

namespace platform {

// The PDF drawing process's side: one document, opened on the first Open
// message and kept for every later one, answers the application's messages
// (PdfMessage) one at a time. Each message may use a few seconds of
// processor time (PdfSandbox::allowCpuSeconds); past them the process is
// ended by the system and the application sees the page as failed.
class PdfHelperService {
public:
    // Processor seconds one message may use: opening, and drawing a page.
    static constexpr int kOpenSeconds = 5;
    static constexpr int kDrawSeconds = 5;
    // The most text and links one page answers with.
    static constexpr size_t kMaxTextBytes = 1u << 20;
    static constexpr size_t kMaxLinks = 4096;

    using Opener = std::function<std::shared_ptr<PdfFile>(const std::optional<std::string>&, PdfFile::OpenStatus*)>;
    explicit PdfHelperService(Opener opener) : opener_(std::move(opener)) {}

    // The answer's payload to one message, or none for a message that does
    // not make sense (it ends the conversation).
    std::optional<std::string> answer(PdfMessage::Kind kind, const std::string& payload);

    // Answers the messages read from the socket until it closes, on the
    // document behind the descriptor; the process's exit status.
    static int serve(int socket, int documentFd);

private:
    std::string open(PdfMessage::Reader& in);
    std::string unlock(PdfMessage::Reader& in);
    std::string draw(PdfMessage::Reader& in);

    Opener opener_;
    std::shared_ptr<PdfFile> file_;
};

}  // namespace platform
